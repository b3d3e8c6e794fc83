// Reading a whole text file into memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <string_view>
#include <variant>

#include "collect/errors.hpp"

namespace velmora::collect {

// One byte more than the longest text the parser takes (positions are 32
// bits): enough to have a longer file refused, and a bound for files that
// never end (/dev/zero behind a link named x.fidl).
inline constexpr std::size_t read_limit = std::size_t{std::numeric_limits<std::uint32_t>::max()} + 1;

// Asked before every read() and before a FIFO's wait for its writer (and
// again when a signal interrupts an open(), that wait or a read() that
// waited, on a FIFO without data or a terminal), so that a read of a device
// that never ends can be stopped too: true ends the read. The caller decides
// what a signal means; the reader knows nothing of it.
struct StopCheck {
    bool (*should_stop)(void* context);
    void* context = nullptr;
    // Called around each read() that may wait, that is of any file but a
    // regular one, and around a FIFO's wait for its writer, when set: what
    // `wait_begins` returns goes to `wait_ends`.
    // The Python layer lets other threads run there, a writer of the same
    // process among them.
    void* (*wait_begins)() = nullptr;
    void (*wait_ends)(void* waiting) = nullptr;

    bool requested() const { return should_stop(context); }
};

inline bool never_stop_reading(void*) { return false; }
inline constexpr StopCheck never_stop{never_stop_reading, nullptr};

// The read ended because its StopCheck asked it to.
struct ReadStopped {};

using ReadFailure = std::variant<IoError, ReadStopped>;

// The file's bytes, read to the end (but no more than its first `limit`
// bytes), which must be UTF-8: they are checked as they arrive, and the read
// stops at the first invalid sequence with IoError::invalid_utf8(). A file
// cut at the limit may end in part of a character: it is too long for the
// parser anyway, and refused as such whatever its last bytes. The buffer is
// sized from the size the operating system reports and grown if the file
// turns out longer; a buffer the memory left cannot hold raises the parse's
// prompt memory shortage for the file's size.
std::expected<std::string, ReadFailure> read_whole_file(std::string_view path, StopCheck stop = never_stop,
                                                        std::size_t limit = read_limit);

// The same for a file read early, where nothing may wait: a file that is not
// a regular file of at most `most` bytes once opened is closed unread, and
// gives ReadStopped. Its open must not be able to wait either: the caller
// knows the path was a regular file when it was listed.
std::expected<std::string, ReadFailure> read_small_regular_file(std::string_view path, std::size_t most);

}  // namespace velmora::collect
