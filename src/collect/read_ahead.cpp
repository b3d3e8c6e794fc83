#include "collect/read_ahead.hpp"

#include <dirent.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>

#include "common/native_stack.hpp"
#include "common/own_stack.hpp"

namespace velmora::collect {

namespace {

constexpr std::size_t most_threads = 8;
// Fewer files per thread than this do not repay starting it (about 20 µs).
constexpr std::size_t least_files_per_thread = 8;
// What the caller's frames between here and its parse may take, kept from
// the threads' stacks, and the least stack worth a thread.
constexpr std::size_t caller_frames = std::size_t{64} << 10;
constexpr std::size_t least_thread_stack = std::size_t{256} << 10;
constexpr std::size_t most_thread_stack = std::size_t{4} << 20;

constexpr std::size_t no_failure = std::numeric_limits<std::size_t>::max();

enum class Outcome { loaded, left, failed };

void ignore_line(void*, std::string_view) {}

// A plain file can be opened without waiting; anything else is the caller's.
bool plain_small_file(const std::string& path, unsigned char listed_type) {
    if (listed_type == DT_REG) {
        return true;
    }
    if (listed_type != DT_LNK && listed_type != DT_UNKNOWN) {
        return false;
    }
    struct stat status{};
    return path.find('\0') == std::string::npos && ::stat(path.c_str(), &status) == 0 &&
           S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) <= largest_file_read_ahead;
}

Outcome load_one(const std::string& path, unsigned char listed_type,
                 std::optional<FidlFile>& model) noexcept {
    try {
        if (!plain_small_file(path, listed_type)) {
            return Outcome::left;
        }
        auto content = read_small_regular_file(path, largest_file_read_ahead);
        if (!content) {
            return std::holds_alternative<ReadStopped>(content.error()) ? Outcome::left : Outcome::failed;
        }
        auto text = std::make_shared<const std::string>(std::move(*content));
        auto built = read_fidl_records(*text, parser::FailureSink{ignore_line, nullptr}, text);
        if (!built || !*built) {
            return Outcome::failed;
        }
        model.emplace(std::move(**built));
        return Outcome::loaded;
    } catch (...) {
        // A shortage of memory, or a fault: the caller meets it again.
        return Outcome::failed;
    }
}

struct Work {
    const std::vector<std::string>& paths;
    const std::vector<unsigned char>& types;
    std::vector<std::optional<FidlFile>>& models;
    std::atomic<std::size_t> next{0};
    // No file after the first that failed is started.
    std::atomic<std::size_t> first_failure{no_failure};
    std::atomic<bool> over{false};
    bool stopped = false;  // by `stop`, seen only by the caller

    // The next file to load, or nothing when the work is over.
    std::optional<std::size_t> take() noexcept {
        const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
        if (i >= paths.size() || i > first_failure.load(std::memory_order_relaxed) ||
            over.load(std::memory_order_relaxed)) {
            return std::nullopt;
        }
        return i;
    }

    void load(std::size_t i) noexcept {
        if (load_one(paths[i], types[i], models[i]) == Outcome::failed) {
            std::size_t seen = first_failure.load(std::memory_order_relaxed);
            while (i < seen && !first_failure.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {}
        }
    }

    // A helper's share: files in turn until none are left.
    void run() noexcept {
        while (const std::optional<std::size_t> i = take()) {
            load(*i);
        }
    }
};

// The interpreter let go while the caller's share runs, taken back to ask
// `stop` and at the end. Taking it back may end the thread (a daemon thread
// at exit) by unwinding its stack: it is then not held, and nothing gives it
// back again. So it is taken back by a call, not in a destructor, which
// could not let that unwinding through.
class LetGo {
public:
    explicit LetGo(const StopCheck& stop) : stop_(stop) { let_go(); }
    LetGo(const LetGo&) = delete;
    LetGo& operator=(const LetGo&) = delete;
    // Only for a way out that skipped the last take_back(), which none takes.
    ~LetGo() noexcept(false) { take_back(); }

    void let_go() {
        if (stop_.wait_begins != nullptr) {
            waiting_ = stop_.wait_begins();
            let_go_ = true;
        }
    }
    void take_back() {
        if (let_go_) {
            let_go_ = false;
            stop_.wait_ends(waiting_);
        }
    }

private:
    const StopCheck& stop_;
    void* waiting_ = nullptr;
    bool let_go_ = false;
};

// How often the caller asks `stop` while its share runs: a signal's handler
// runs within about this long.
constexpr auto stop_asked_every = std::chrono::milliseconds(10);

// The caller's share: files in turn, `stop` asked with the interpreter taken
// back at most every `stop_asked_every`, and once more at the end.
void run_callers_share(Work& work, const StopCheck& stop, LetGo& interpreter) {
    auto asked = std::chrono::steady_clock::now();
    const auto ask = [&] {
        interpreter.take_back();
        if (stop.requested()) {
            work.stopped = true;
            work.over.store(true, std::memory_order_relaxed);
            return true;
        }
        interpreter.let_go();
        asked = std::chrono::steady_clock::now();
        return false;
    };
    while (const std::optional<std::size_t> i = work.take()) {
        work.load(*i);
        if (std::chrono::steady_clock::now() - asked >= stop_asked_every && ask()) {
            return;
        }
    }
    ask();
}

// Ends the threads' work when the caller leaves, however it leaves, before
// they are joined.
struct EndsWork {
    Work& work;
    ~EndsWork() { work.over.store(true, std::memory_order_relaxed); }
};

std::size_t processors() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    return static_cast<std::size_t>(CPU_COUNT(&set));
}

}  // namespace

LoadedAhead load_ahead(const std::vector<std::string>& paths, const std::vector<unsigned char>& listed_types,
                       StopCheck stop) {
    LoadedAhead ahead;
    ahead.models.resize(paths.size());
    const std::size_t threads = std::min({most_threads, processors(), paths.size() / least_files_per_thread});
    const std::uintptr_t here = stack_address();
    const std::uintptr_t floor = stack_floor(0, here);
    const std::size_t room = here > floor ? here - floor : 0;
    if (threads < 2 || listed_types.size() != paths.size() || room < caller_frames + least_thread_stack) {
        return ahead;
    }
    Work work{paths, listed_types, ahead.models};
    // Let go first and taken back last: the helpers start and are joined
    // while other threads run.
    LetGo interpreter(stop);
    {
        const std::size_t stack_bytes = std::min(room - caller_frames, most_thread_stack);
        HelperThreads helpers(
            threads - 1, stack_bytes, [](void* context) noexcept { static_cast<Work*>(context)->run(); },
            &work);
        const EndsWork ends{work};
        run_callers_share(work, stop, interpreter);
    }
    interpreter.take_back();
    ahead.stopped = work.stopped;
    return ahead;
}

}  // namespace velmora::collect
