// Running out of memory, told in words: which input needed how much. The
// Python layer raises it as MemoryError with this message; anything that
// handles std::bad_alloc handles it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

namespace velmora {

class MemoryShortage : public std::bad_alloc {
public:
    explicit MemoryShortage(const std::string& message) : message_(message) {}
    const char* what() const noexcept override { return message_.what(); }

private:
    std::runtime_error message_;  // a message that copies without throwing
};

// "3.5 GB", "120 MB", "12 kB", "5 bytes": decimal units, as file sizes are
// usually told.
std::string byte_size(std::uint64_t bytes);

// The prompt check: raises the shortage "a text of ... needs at least ... of
// memory to be parsed; ... are available" when the memory left is known and
// less than `need`, for a text of `length` bytes; otherwise nothing happens.
// It reads /proc, so callers make it for needs of `checked_need` or more:
// below that the allocations themselves fail as fast.
void check_memory_left(std::uint64_t length, std::uint64_t need);
inline constexpr std::size_t checked_need = std::size_t{16} << 20;

}  // namespace velmora
