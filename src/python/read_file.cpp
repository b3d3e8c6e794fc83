#include "python/read_file.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::python {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::expected<std::string, collect::IoError> read_whole_file(std::string_view path, std::size_t limit) {
    using collect::IoError;
    if (path.find('\0') != std::string_view::npos) return std::unexpected(IoError::nul_in_path());
    std::string name(path);

    int fd;
    do {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(IoError::from_errno(errno));
    FileDescriptor file(fd);

    struct stat status {};
    std::size_t expected_size = 0;
    if (::fstat(file.get(), &status) == 0 && status.st_size > 0) {
        expected_size = static_cast<std::size_t>(status.st_size);
    }

    // One byte more than the reported size, so that the end is seen without
    // growing the buffer when the size was right.
    std::string content;
    content.resize(std::min(expected_size + 1, limit));
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.size()) {
            if (filled >= limit) break;
            content.resize(std::min(content.size() * 2, limit));
        }
        ssize_t got = ::read(file.get(), content.data() + filled, content.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(IoError::from_errno(errno));
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    content.resize(filled);
    return content;
}

}  // namespace velmora::python
