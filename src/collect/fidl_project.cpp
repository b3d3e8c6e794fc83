#include "collect/fidl_project.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <utility>

#include "collect/quote.hpp"
#include "common/pass_up.hpp"

namespace velmora::collect {

namespace {

struct ListingCloser {
    void operator()(DIR* listing) const noexcept { ::closedir(listing); }
};
using Listing = std::unique_ptr<DIR, ListingCloser>;

// One directory of the current descent. Its entries are read whole and its
// listing closed before the first of them is visited, so the walk holds no
// handle while it descends, however deep the tree.
struct Level {
    std::string names;                 // the entries' names, each ended by a NUL
    std::vector<unsigned char> types;  // their d_type, in listing order
    std::size_t next_name = 0;         // where the next entry to visit starts in names
    std::size_t next_type = 0;
    std::size_t parent_path_length = 0;  // restores the shared path buffer on leaving
    dev_t device = 0;
    ino_t inode = 0;
};

using DirectoryStatus = std::optional<struct stat>;

WalkError system_error(int code) { return WalkError{IoError::from_errno(code), std::nullopt}; }

// The system refuses every path of PATH_MAX bytes or more (the limit counts
// the terminating NUL), whatever lies at its end; such a path is reported,
// never taken for a missing entry.
bool too_long(std::string_view path) { return path.size() >= PATH_MAX; }

WalkError too_long_error(std::string_view path) {
    return WalkError{IoError::from_errno(ENAMETOOLONG), std::string(path)};
}

// Entries the listing already knows are not directories (nor links) need no stat.
bool never_a_directory(unsigned char entry_type) {
    return entry_type != DT_DIR && entry_type != DT_LNK && entry_type != DT_UNKNOWN;
}

// stat with links followed; any failure means "not a directory", never an error.
DirectoryStatus directory_status(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return std::nullopt;
    }
    return status;
}

// The same for an entry whose own path is too long to name, asked of its
// directory, whose path the walk has just listed.
std::expected<DirectoryStatus, WalkError> directory_status_in(const std::string& parent, const char* name) {
    const int directory = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        return std::unexpected(system_error(errno));
    }
    struct stat status{};
    const bool is_directory = ::fstatat(directory, name, &status, 0) == 0 && S_ISDIR(status.st_mode);
    ::close(directory);
    return is_directory ? DirectoryStatus(status) : std::nullopt;
}

// A directory reached again through a link would be walked forever.
bool on_descent_path(const std::vector<Level>& levels, const struct stat& status) {
    for (const Level& level : levels) {
        if (level.device == status.st_dev && level.inode == status.st_ino) {
            return true;
        }
    }
    return false;
}

// The entries of the directory at path that can matter to the walk: those
// that may be directories, and files with the extension.
std::expected<Level, WalkError> read_level(const std::string& path) {
    const Listing listing(::opendir(path.c_str()));
    if (!listing) {
        return std::unexpected(system_error(errno));
    }
    Level level;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (entry == nullptr) {
            if (errno != 0) {
                return std::unexpected(system_error(errno));
            }
            return level;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        if (never_a_directory(entry->d_type) && !has_fidl_extension(name)) {
            continue;
        }
        level.names.append(name);
        level.names.push_back('\0');
        level.types.push_back(entry->d_type);
    }
}

void append_entry_name(std::string& path, std::string_view name) {
    if (!path.empty() && path.back() != '/') {
        path.push_back('/');
    }
    path.append(name);
}

}  // namespace

std::string WalkError::plain() const {
    if (!path) {
        return cause.plain();
    }
    return cause.plain() + ": " + quote_path(*path);
}

// The last component's text after its last dot is "fidl", and the dot is not
// its first byte: since "fidl" holds no dot, that is a last component ending
// in ".fidl" with a byte before. Told from the end alone, without a scan of
// the name for its last slash and dot (asked of every entry of the walk).
bool has_fidl_extension(std::string_view path) {
    constexpr std::string_view extension = ".fidl";
    return path.size() > extension.size() && path.ends_with(extension) &&
           path[path.size() - extension.size() - 1] != '/';
}

// Iterative, so tree depth never reaches the native stack. Each path is
// filtered as it is met: a subdirectory's results are already filtered, so
// this equals filtering every level's list at its end.
std::expected<std::vector<std::string>, WalkError> collect_fidl_paths(
    std::string_view dir, std::vector<unsigned char>* listed_types) {
    std::vector<std::string> found;
    if (listed_types != nullptr) {
        listed_types->clear();
    }
    // The path of the deepest level, extended in place by each entry's name.
    std::string path(dir);
    std::vector<Level> levels;

    const auto descend = [&](const struct stat& status,
                             std::size_t parent_path_length) -> std::optional<WalkError> {
        auto level = read_level(path);
        if (!level) {
            return std::move(level.error());
        }
        level->parent_path_length = parent_path_length;
        level->device = status.st_dev;
        level->inode = status.st_ino;
        levels.push_back(std::move(*level));
        return std::nullopt;
    };

    if (too_long(path) && path.find('\0') == std::string::npos) {
        return std::unexpected(too_long_error(path));
    }
    const DirectoryStatus root_status = directory_status(path);
    if (!root_status) {
        return found;
    }
    if (auto error = descend(*root_status, 0)) {
        return std::unexpected(std::move(*error));
    }

    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next_type == level.types.size()) {
            path.resize(level.parent_path_length);
            levels.pop_back();
            continue;
        }
        const unsigned char type = level.types[level.next_type++];
        // Ended by its NUL in names; valid until the next level is read.
        const std::string_view name(level.names.c_str() + level.next_name);
        level.next_name += name.size() + 1;

        const std::size_t level_path_length = path.size();
        append_entry_name(path, name);
        DirectoryStatus status;
        if (never_a_directory(type)) {
            status = std::nullopt;
        } else if (!too_long(path)) {
            status = directory_status(path);
        } else if (auto asked = directory_status_in(path.substr(0, level_path_length), name.data())) {
            status = *asked;
        } else {
            return pass_up(asked);
        }

        if (status && on_descent_path(levels, *status)) {
            path.resize(level_path_length);
        } else if ((status || has_fidl_extension(name)) && too_long(path)) {
            return std::unexpected(too_long_error(path));
        } else if (!status) {
            if (has_fidl_extension(name)) {
                found.push_back(path);
                if (listed_types != nullptr) {
                    listed_types->push_back(type);
                }
            }
            path.resize(level_path_length);
        } else if (auto error = descend(*status, level_path_length)) {
            return std::unexpected(std::move(*error));
        }
    }
    return found;
}

}  // namespace velmora::collect
