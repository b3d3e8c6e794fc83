// Files loaded ahead on helper threads: only plain small files, each model in
// its own entry, nothing that the caller must make itself (a failure, its
// refusal line), and no thread left once the work ends.
#include "collect/read_ahead.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "collect/dump.hpp"
#include "temp_tree.hpp"

namespace velmora::collect {
namespace {

using test_data::TempTree;

// Each index gives its own package name (7 gives "package p7"), so a model that lands in another
// file's entry shows up as a mismatch.
std::string package_text(std::size_t i) { return "package p" + std::to_string(i) + "\n"; }

// `count` plain files, each with a package of its own.
struct Listed {
    // Entry i of paths and entry i of types describe the same file; a test that swaps one for
    // another kind of file must change both.
    std::vector<std::string> paths;
    std::vector<unsigned char> types;

    Listed(const TempTree& folder, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            paths.push_back(folder.write("f" + std::to_string(i) + ".fidl", package_text(i)));
            types.push_back(DT_REG);
        }
    }
};

// An empty entry and a model without a package both give "none"; a test that must tell them apart
// checks has_value.
std::string package_of(const std::optional<FidlFile>& model) {
    return model && model->package ? dump(*model->package) : "none";
}

// Reads the same text directly on the calling thread, as the reference for what a helper must
// produce. The sink drops refusal lines, and the result is dereferenced unchecked, so the text
// must parse and hold a package.
std::string expected_package(std::size_t i) {
    auto read =
        read_fidl_records(package_text(i), parser::FailureSink{[](void*, std::string_view) {}, nullptr});
    return dump(*(**read).package);
}

bool never(void*) { return false; }

// The work is shared only where there are processors to share it.
#define SKIP_ON_ONE_PROCESSOR()                                                     \
    do {                                                                            \
        cpu_set_t set;                                                              \
        if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) < 2) { \
            GTEST_SKIP() << "one processor: nothing is loaded ahead";               \
        }                                                                           \
    } while (false)

int thread_count() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The prefix is 8 characters long and stoi skips the blanks after it: "Threads:", a tab
        // and "3" give 3.
        if (line.starts_with("Threads:")) {
            return std::stoi(line.substr(8));
        }
    }
    return -1;
}

TEST(ReadAhead, LoadsPlainSmallFilesAndLeavesTheRestToTheCaller) {
    SKIP_ON_ONE_PROCESSOR();
    const TempTree folder;
    Listed listed(folder, 40);
    // Left: a FIFO (never opened: it could wait), a link the walk could not
    // type that leads to one, and a file too large to be read ahead.
    // Loaded: a link to a plain file, which a stat finds plain.
    ASSERT_EQ(::mkfifo(folder.at("pipe.fidl").c_str(), 0600), 0);
    listed.paths[5] = folder.at("pipe.fidl");
    listed.types[5] = DT_FIFO;
    // The same FIFO again, but this time the listed type does not tell what it is.
    listed.paths[9] = folder.at("pipe.fidl");
    listed.types[9] = DT_UNKNOWN;
    // The filler is a comment, so the text is valid and only its size, 14 bytes past the limit,
    // can keep it out. The type stays DT_REG.
    listed.paths[11] =
        folder.write("big.fidl", "package big\n//" + std::string(largest_file_read_ahead, 'x'));
    // The link leads to f3.fidl, so entry 7 must hold package p3, not p7.
    ASSERT_EQ(::symlink(listed.paths[3].c_str(), folder.at("link.fidl").c_str()), 0);
    listed.paths[7] = folder.at("link.fidl");
    listed.types[7] = DT_LNK;

    // A writer waits in its open until somebody opens the FIFO to read.
    std::atomic<bool> writer_in{false};
    std::thread writer([&] {
        const int fd = ::open(folder.at("pipe.fidl").c_str(), O_WRONLY | O_CLOEXEC);
        writer_in = true;
        ::close(fd);
    });
    ::usleep(20'000);
    // Counted after the writer has started, so that thread is in both counts and only a leftover
    // helper could make them differ.
    const int threads_before = thread_count();
    const LoadedAhead ahead = load_ahead(listed.paths, listed.types, StopCheck{never, nullptr});
    EXPECT_EQ(thread_count(), threads_before);
    ::usleep(20'000);
    EXPECT_FALSE(writer_in);
    ::close(::open(folder.at("pipe.fidl").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    // The non-blocking open above is what releases the writer; without a reader this join would
    // wait forever. The fatal checks come after it, since an ASSERT that returned earlier would
    // destroy a joinable thread and end the process.
    writer.join();
    ASSERT_FALSE(ahead.stopped);
    ASSERT_EQ(ahead.models.size(), 40u);
    for (std::size_t i = 0; i < 40; ++i) {
        if (i == 5 || i == 9 || i == 11) {
            EXPECT_FALSE(ahead.models[i].has_value()) << i;
        } else {
            EXPECT_EQ(package_of(ahead.models[i]), expected_package(i == 7 ? 3 : i)) << i;
        }
    }
}

TEST(ReadAhead, AFailureIsLeftToTheCallerWithEveryFileBeforeItLoaded) {
    SKIP_ON_ONE_PROCESSOR();
    struct Case {
        const char* what;
        std::string text;
    };
    // The first text fails in the parse, the second parses but names two interfaces alike, the
    // third is not valid text at all.
    const Case cases[] = {
        {"refused", "package a\ninterface {"},
        {"model error", "package a\ninterface I {}\ninterface I {}\n"},
        {"not UTF-8", "package \xff\n"},
    };
    for (const Case& c : cases) {
        const TempTree folder;
        Listed listed(folder, 64);
        folder.write("f20.fidl", c.text);
        // A second failure further on: it must be left empty too, and must not cost any file
        // before the first one. Entries after 20 other than this one are not checked.
        folder.write("f40.fidl", "package a\ninterface {");
        const LoadedAhead ahead = load_ahead(listed.paths, listed.types, StopCheck{never, nullptr});
        for (std::size_t i = 0; i < 20; ++i) {
            EXPECT_EQ(package_of(ahead.models[i]), expected_package(i)) << c.what << " " << i;
        }
        EXPECT_FALSE(ahead.models[20].has_value()) << c.what;
        EXPECT_FALSE(ahead.models[40].has_value()) << c.what;
        EXPECT_FALSE(ahead.stopped) << c.what;
    }
}

TEST(ReadAhead, ADanglingLinkIsAFailure) {
    SKIP_ON_ONE_PROCESSOR();
    const TempTree folder;
    Listed listed(folder, 32);
    // The target is never created, so following the link fails.
    ASSERT_EQ(::symlink(folder.at("nowhere").c_str(), folder.at("dangling.fidl").c_str()), 0);
    listed.paths[16] = folder.at("dangling.fidl");
    listed.types[16] = DT_LNK;
    const LoadedAhead ahead = load_ahead(listed.paths, listed.types, StopCheck{never, nullptr});
    EXPECT_FALSE(ahead.models[16].has_value());
    EXPECT_TRUE(ahead.models[15].has_value());
}

TEST(ReadAhead, AStopEndsTheWorkAndJoinsTheThreads) {
    SKIP_ON_ONE_PROCESSOR();
    const TempTree folder;
    const Listed listed(folder, 200);
    // Around the caller's share, and around each time it asks: let go
    // first, taken back last, and never twice in a row.
    struct Hooks {
        // Plain fields without a lock: the counts are sound only while no two threads run the
        // hooks at once.
        int asked = 0;
        int let_go = 0;
        int taken_back = 0;
        bool in_order = true;
    } hooks;
    // The let-go hook takes no context and a capturing lambda does not convert to a function
    // pointer, so it reaches the counts through this static. It is assigned apart from its
    // initializer, which runs only once, so a repeated run does not keep a pointer to the previous
    // run's hooks.
    static Hooks* current = nullptr;
    current = &hooks;
    const StopCheck stop{[](void* context) {
                             auto& seen = *static_cast<Hooks*>(context);
                             seen.in_order &= seen.let_go == seen.taken_back;
                             // True at the first question only; work that went on and asked again
                             // would be told to continue, and asked would reach 2.
                             return ++seen.asked == 1;
                         },
                         &hooks,
                         [] {
                             current->in_order &= current->let_go == current->taken_back;
                             ++current->let_go;
                             return static_cast<void*>(current);
                         },
                         [](void* waiting) {
                             // The pointer handed out must come back, with exactly one let-go
                             // outstanding: after the first, let_go is 1 and taken_back still 0.
                             current->in_order &=
                                 waiting == current && current->let_go == current->taken_back + 1;
                             ++current->taken_back;
                         }};
    const int threads_before = thread_count();
    const LoadedAhead ahead = load_ahead(listed.paths, listed.types, stop);
    EXPECT_TRUE(ahead.stopped);
    EXPECT_EQ(hooks.asked, 1);
    EXPECT_TRUE(hooks.in_order);
    EXPECT_EQ(hooks.let_go, hooks.taken_back);
    // Without this, hooks that were never called would pass the checks above with 0 equal to 0.
    EXPECT_GE(hooks.let_go, 1);
    EXPECT_EQ(thread_count(), threads_before);
}

// Needs no skip: with so few files nothing is loaded ahead, however many processors there are.
TEST(ReadAhead, TooFewFilesAreAllLeftToTheCaller) {
    const TempTree folder;
    const Listed listed(folder, 15);
    int asked = 0;
    // Would stop the work at the first question, so an unset stopped and a count of 0 show that it
    // was never asked.
    const StopCheck stop{[](void* context) { return ++*static_cast<int*>(context) > 0; }, &asked};
    const LoadedAhead ahead = load_ahead(listed.paths, listed.types, stop);
    EXPECT_FALSE(ahead.stopped);
    EXPECT_EQ(asked, 0);
    for (const auto& model : ahead.models) {
        EXPECT_FALSE(model.has_value());
    }
}

}  // namespace
}  // namespace velmora::collect
