// The project walk: every fidl file below a directory, in listing order.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "collect/errors.hpp"

namespace velmora::collect {

// True when the last path component is an ordinary name whose last "." is not
// its first byte and is followed by exactly "fidl" (byte-exact, case-sensitive).
bool has_fidl_extension(std::string_view path);

// Depth-first walk below dir (links followed), keeping the paths with the fidl
// extension. A dir that is not a directory gives an empty list; a listing that
// cannot be opened or read gives its operating-system error. Paths are bytes
// and begin with dir exactly as given.
std::expected<std::vector<std::string>, IoError> collect_fidl_paths(std::string_view dir);

}  // namespace velmora::collect
