// Reading a whole file into memory.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "collect/errors.hpp"

namespace velmora::python {

// The file's bytes, read to the end with the buffer sized from the size the
// operating system reports (and grown if the file turns out longer).
std::expected<std::string, collect::IoError> read_whole_file(std::string_view path);

}  // namespace velmora::python
