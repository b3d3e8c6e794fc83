// Running work on a stack of a chosen size, whatever the caller's: deep
// recursion that the calling thread's stack might not hold.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>

namespace velmora {

// Runs `work(context)` on a thread of its own with a stack of `stack_bytes`
// (mapped for the call, untouched pages cost no memory) and waits for it to
// end. False when no such thread could be started (the address space or the
// thread limit ran out): `work` has not run then. The thread takes no
// signals, so they reach the process's other threads as before. `work` must
// not throw.
bool run_on_own_stack_raw(std::size_t stack_bytes, void (*work)(void*) noexcept, void* context) noexcept;

// The same for any callable; what it throws is thrown again to the caller.
template <typename Work>
bool run_on_own_stack(std::size_t stack_bytes, Work& work) {
    struct Call {
        Work& work;
        std::exception_ptr thrown;
    } call{work, nullptr};
    auto run = [](void* context) noexcept {
        Call& running = *static_cast<Call*>(context);
        try {
            running.work();
        } catch (...) {
            running.thrown = std::current_exception();
        }
    };
    if (!run_on_own_stack_raw(stack_bytes, run, &call)) {
        return false;
    }
    if (call.thrown) {
        std::rethrow_exception(call.thrown);
    }
    return true;
}

// Threads that run `work(context)` beside their caller, each on a stack of
// `stack_bytes` of its own, taking no signals; they are joined, and their
// stacks unmapped, when the object goes. Fewer start than asked when the
// address space or the thread limit runs out, none at worst.
class HelperThreads {
public:
    HelperThreads(std::size_t count, std::size_t stack_bytes, void (*work)(void*) noexcept,
                  void* context) noexcept;
    HelperThreads(const HelperThreads&) = delete;
    HelperThreads& operator=(const HelperThreads&) = delete;
    ~HelperThreads();

    std::size_t started() const noexcept { return started_; }

private:
    struct Helper;
    std::unique_ptr<Helper[]> helpers_;
    std::size_t started_ = 0;
};

}  // namespace velmora
