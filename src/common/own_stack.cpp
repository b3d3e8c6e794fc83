#include "common/own_stack.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace velmora {

namespace {

struct Start {
    void (*work)(void*) noexcept;
    void* context;
};

void* start(void* argument) noexcept {
    const Start& begun = *static_cast<const Start*>(argument);
    begun.work(begun.context);
    return nullptr;
}

// The stack is mapped here and unmapped once the thread has been joined:
// the thread library would keep a stack of its own making cached, mapped,
// for later threads, where an address-space limit counts it.
class StackMapping {
public:
    explicit StackMapping(std::size_t bytes) noexcept {
        const long page = ::sysconf(_SC_PAGESIZE);
        guard_ = page > 0 ? static_cast<std::size_t>(page) : 4096;
        bytes_ = (bytes + guard_ - 1) / guard_ * guard_;
        void* mapped = ::mmap(nullptr, guard_ + bytes_, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (mapped == MAP_FAILED) {
            return;
        }
        base_ = static_cast<char*>(mapped);
        // Stacks grow down: the lowest page stops a run past the end.
        if (::mprotect(base_, guard_, PROT_NONE) != 0) {
            ::munmap(base_, guard_ + bytes_);
            base_ = nullptr;
        }
    }
    StackMapping(const StackMapping&) = delete;
    StackMapping& operator=(const StackMapping&) = delete;
    ~StackMapping() {
        if (base_ != nullptr) {
            ::munmap(base_, guard_ + bytes_);
        }
    }

    bool mapped() const noexcept { return base_ != nullptr; }
    void* low() const noexcept { return base_ + guard_; }
    std::size_t bytes() const noexcept { return bytes_; }

private:
    char* base_ = nullptr;
    std::size_t guard_ = 0;
    std::size_t bytes_ = 0;
};

// Starts `begun` on a thread of its own on `stack`, taking no signals.
bool start_thread(pthread_t& thread, const StackMapping& stack, const Start* begun) noexcept {
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) {
        return false;
    }
    bool started = false;
    if (::pthread_attr_setstack(&attributes, stack.low(), stack.bytes()) == 0) {
        // A new thread starts with its creator's signal mask: blocking every
        // signal around the creation keeps them all for the other threads.
        sigset_t all;
        sigset_t before;
        ::sigfillset(&all);
        if (::pthread_sigmask(SIG_SETMASK, &all, &before) == 0) {
            started = ::pthread_create(&thread, &attributes, start, const_cast<Start*>(begun)) == 0;
            ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        }
    }
    ::pthread_attr_destroy(&attributes);
    return started;
}

}  // namespace

bool run_on_own_stack_raw(std::size_t stack_bytes, void (*work)(void*) noexcept, void* context) noexcept {
    StackMapping stack(stack_bytes);
    if (!stack.mapped()) {
        return false;
    }
    const Start begun{work, context};
    pthread_t thread;
    if (!start_thread(thread, stack, &begun)) {
        return false;
    }
    // Joining a joinable thread of this process cannot fail; once joined,
    // the thread no longer uses its stack.
    ::pthread_join(thread, nullptr);
    return true;
}

struct HelperThreads::Helper {
    Start begun{};  // read by the thread as it starts, so it lives as long
    std::unique_ptr<StackMapping> stack;
    pthread_t thread{};
};

HelperThreads::HelperThreads(std::size_t count, std::size_t stack_bytes, void (*work)(void*) noexcept,
                             void* context) noexcept {
    helpers_.reset(new (std::nothrow) Helper[count]);
    if (!helpers_) {
        return;
    }
    while (started_ < count) {
        Helper& helper = helpers_[started_];
        helper.begun = Start{work, context};
        helper.stack.reset(new (std::nothrow) StackMapping(stack_bytes));
        if (!helper.stack || !helper.stack->mapped() ||
            !start_thread(helper.thread, *helper.stack, &helper.begun)) {
            helper.stack.reset();
            return;
        }
        ++started_;
    }
}

HelperThreads::~HelperThreads() {
    for (std::size_t i = 0; i < started_; ++i) {
        ::pthread_join(helpers_[i].thread, nullptr);
    }
}

}  // namespace velmora
