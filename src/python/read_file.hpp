// Reading a whole file into memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <string_view>

#include "collect/errors.hpp"

namespace velmora::python {

// One byte more than the longest text the parser takes (positions are 32
// bits): enough to have a longer file refused, and a bound for files that
// never end (/dev/zero behind a link named x.fidl).
inline constexpr std::size_t read_limit = std::size_t{std::numeric_limits<std::uint32_t>::max()} + 1;

// The file's bytes, read to the end with the buffer sized from the size the
// operating system reports (and grown if the file turns out longer), but no
// more than its first `limit` bytes.
std::expected<std::string, collect::IoError> read_whole_file(std::string_view path,
                                                             std::size_t limit = read_limit);

}  // namespace velmora::python
