// The project walk: every fidl file below a directory, in listing order.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collect/errors.hpp"

namespace velmora::collect {

// True when the last path component is an ordinary name whose last "." is not
// its first byte and is followed by exactly "fidl" (byte-exact, case-sensitive).
bool has_fidl_extension(std::string_view path);

// Why a walk failed: the system's error, and the path it could not take when
// the path itself is to blame (one too long for the system to name).
struct WalkError {
    IoError cause;
    std::optional<std::string> path;

    // «Permission denied (os error 13)»; with a path, the quoted path follows:
    // «File name too long (os error 36): "proj/a/…/x.fidl"».
    std::string plain() const;
};

// Depth-first walk below dir (links followed), keeping the paths with the fidl
// extension. A dir that is not a directory gives an empty list; a listing that
// cannot be opened or read gives its operating-system error; a directory or a
// fidl file whose path is too long for the system to take fails the walk,
// naming that path, rather than being left out. Paths are bytes and begin
// with dir exactly as given. `listed_types`, when given, receives each path's
// entry type as its listing told it (a dirent d_type: DT_REG, DT_LNK,
// DT_UNKNOWN, ...), so that a reader can tell the plain files it may open
// early from the entries that need care.
std::expected<std::vector<std::string>, WalkError> collect_fidl_paths(
    std::string_view dir, std::vector<unsigned char>* listed_types = nullptr);

}  // namespace velmora::collect
