#include "common/native_stack.hpp"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace velmora {

namespace {

struct StackBounds {
    std::uintptr_t low = 0;
    std::uintptr_t high = 0;
};

// The thread's stack as its thread library knows it. On the main thread
// glibc reads /proc/self/maps for it, a few dozen microseconds, so the
// bounds are kept per thread. The main thread's stack may still be given
// another size limit, which moves its low end: it is read again then.
struct KnownStack {
    bool read = false;
    bool readable = false;
    bool main_thread = false;
    rlim_t limit = 0;
    StackBounds bounds;
};
thread_local KnownStack known;

rlim_t main_stack_limit() noexcept {
    rlimit limit{};
    return ::getrlimit(RLIMIT_STACK, &limit) == 0 ? limit.rlim_cur : RLIM_INFINITY;
}

bool read_bounds(StackBounds& bounds) noexcept {
    pthread_attr_t attributes;
    if (::pthread_getattr_np(::pthread_self(), &attributes) != 0) {
        return false;
    }
    void* low = nullptr;
    std::size_t size = 0;
    const bool read = ::pthread_attr_getstack(&attributes, &low, &size) == 0;
    ::pthread_attr_destroy(&attributes);
    if (!read || low == nullptr || size == 0) {
        return false;
    }
    bounds.low = reinterpret_cast<std::uintptr_t>(low);
    bounds.high = bounds.low + size;
    return true;
}

const KnownStack& thread_stack() noexcept {
    if (!known.read) {
        known.read = true;
        known.main_thread = ::gettid() == ::getpid();
        if (known.main_thread) {
            known.limit = main_stack_limit();
        }
        known.readable = read_bounds(known.bounds);
    } else if (known.main_thread) {
        rlim_t limit = main_stack_limit();
        if (limit != known.limit) {
            known.limit = limit;
            known.readable = read_bounds(known.bounds);
        }
    }
    return known;
}

}  // namespace

std::uintptr_t stack_floor(std::size_t margin) noexcept {
    return stack_floor(margin, reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
}

std::uintptr_t stack_floor(std::size_t margin, std::uintptr_t here) noexcept {
    const KnownStack& stack = thread_stack();
    std::uintptr_t low = here > unknown_stack_room ? here - unknown_stack_room : 0;
    if (stack.readable && stack.bounds.low < here && here <= stack.bounds.high) {
        low = stack.bounds.low;
    }
    // A stack smaller than the margin leaves no room at all: the floor is
    // then above the caller, and the first check stops.
    return low + margin;
}

}  // namespace velmora
