// How deep the calling thread's native stack may still go.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// The lowest address the calling thread's frames may reach while `margin`
// bytes of its stack stay free. Stacks grow down: a frame below the floor
// has eaten into the margin. When the stack's bounds cannot be read, or the
// caller runs on a stack other than its thread's, the floor is taken as if
// `unknown_stack_room` bytes were left below the caller.
std::uintptr_t stack_floor(std::size_t margin) noexcept;
// The same for a caller whose frame was at `here` (a stack address taken
// earlier on this thread): a reader can take the address when it starts and
// ask for the floor only once it nests deep.
std::uintptr_t stack_floor(std::size_t margin, std::uintptr_t here) noexcept;

// The current stack pointer, or near it: one instruction where the
// processor is known, where a frame address would cost a frame pointer.
inline std::uintptr_t stack_address() noexcept {
#if defined(__x86_64__)
    std::uintptr_t at;
    asm("mov %%rsp, %0" : "=r"(at));
    return at;
#elif defined(__aarch64__)
    std::uintptr_t at;
    asm("mov %0, sp" : "=r"(at));
    return at;
#else
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
#endif
}

// Small enough for the smallest thread stacks in common use, large enough
// for any real nesting: a guess that may refuse very deep texts but does not
// run off an unknown stack.
inline constexpr std::size_t unknown_stack_room = std::size_t{128} << 10;

}  // namespace velmora
