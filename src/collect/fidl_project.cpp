#include "collect/fidl_project.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <optional>

namespace velmora::collect {

namespace {

struct ListingCloser {
    void operator()(DIR* listing) const noexcept { ::closedir(listing); }
};
using Listing = std::unique_ptr<DIR, ListingCloser>;

// One directory of the current descent, with its listing still open.
struct OpenLevel {
    Listing listing;
    std::size_t parent_path_length;  // restores the shared path buffer on leaving
    dev_t device;
    ino_t inode;
};

// stat with links followed; any failure means "not a directory", never an error.
std::optional<struct stat> directory_status(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return std::nullopt;
    }
    return status;
}

// A directory reached again through a link would be walked forever.
bool on_descent_path(const std::vector<OpenLevel>& levels, const struct stat& status) {
    for (const OpenLevel& level : levels) {
        if (level.device == status.st_dev && level.inode == status.st_ino) {
            return true;
        }
    }
    return false;
}

// Entries the listing already knows are not directories (nor links) need no stat.
bool never_a_directory(unsigned char entry_type) {
    return entry_type != DT_DIR && entry_type != DT_LNK && entry_type != DT_UNKNOWN;
}

void append_entry_name(std::string& path, std::string_view name) {
    if (!path.empty() && path.back() != '/') {
        path.push_back('/');
    }
    path.append(name);
}

}  // namespace

bool has_fidl_extension(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "fidl";
}

// Iterative, with one open listing per level, so tree depth never reaches the
// native stack. Each path is filtered as it is met: a subdirectory's results are
// already filtered, so this equals filtering every level's list at its end.
std::expected<std::vector<std::string>, IoError> collect_fidl_paths(std::string_view dir) {
    std::vector<std::string> found;
    // The path of the deepest open level, extended in place by each entry's name.
    std::string path(dir);
    std::vector<OpenLevel> levels;

    const auto descend = [&](const struct stat& status,
                             std::size_t parent_path_length) -> std::optional<IoError> {
        Listing listing(::opendir(path.c_str()));
        if (!listing) {
            return IoError::from_errno(errno);
        }
        levels.push_back(OpenLevel{std::move(listing), parent_path_length, status.st_dev,
                                   status.st_ino});
        return std::nullopt;
    };

    const std::optional<struct stat> root_status = directory_status(path);
    if (!root_status) {
        return found;
    }
    if (auto error = descend(*root_status, 0)) {
        return std::unexpected(std::move(*error));
    }

    while (!levels.empty()) {
        errno = 0;
        const dirent* entry = ::readdir(levels.back().listing.get());
        if (entry == nullptr) {
            if (errno != 0) {
                return std::unexpected(IoError::from_errno(errno));
            }
            path.resize(levels.back().parent_path_length);
            levels.pop_back();
            continue;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        if (never_a_directory(entry->d_type) && !has_fidl_extension(name)) {
            continue;
        }

        const std::size_t level_path_length = path.size();
        append_entry_name(path, name);
        const std::optional<struct stat> status =
            never_a_directory(entry->d_type) ? std::nullopt : directory_status(path);
        if (!status) {
            if (has_fidl_extension(name)) {
                found.push_back(path);
            }
            path.resize(level_path_length);
        } else if (on_descent_path(levels, *status)) {
            path.resize(level_path_length);
        } else if (auto error = descend(*status, level_path_length)) {
            return std::unexpected(std::move(*error));
        }
    }
    return found;
}

}  // namespace velmora::collect
