#include "common/own_stack.hpp"

#include <pthread.h>
#include <signal.h>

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

}  // namespace

bool run_on_own_stack_raw(std::size_t stack_bytes, void (*work)(void*) noexcept, void* context) noexcept {
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) {
        return false;
    }
    bool started = false;
    if (::pthread_attr_setstacksize(&attributes, stack_bytes) == 0) {
        // A new thread starts with its creator's signal mask: blocking every
        // signal around the creation keeps them all for the other threads.
        sigset_t all;
        sigset_t before;
        ::sigfillset(&all);
        if (::pthread_sigmask(SIG_SETMASK, &all, &before) == 0) {
            Start begun{work, context};
            pthread_t thread;
            started = ::pthread_create(&thread, &attributes, start, &begun) == 0;
            ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
            // Joining a joinable thread of this process cannot fail.
            if (started) {
                ::pthread_join(thread, nullptr);
            }
        }
    }
    ::pthread_attr_destroy(&attributes);
    return started;
}

}  // namespace velmora
