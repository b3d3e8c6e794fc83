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

// Opens for reading without blocking in open(): a FIFO with no writer would
// otherwise wait forever (and interrupted calls are retried).
int open_for_reading(const char* name) {
    int fd;
    do {
        fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Reads of anything but a regular file block again as usual, so a FIFO that
// has a writer is read to its end. Regular files ignore the flag: no calls.
void block_on_reads(int fd, const struct stat* status) {
    if (status != nullptr && S_ISREG(status->st_mode)) return;
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

std::expected<std::string, collect::IoError> read_whole_file(std::string_view path, std::size_t limit) {
    using collect::IoError;
    if (path.find('\0') != std::string_view::npos) return std::unexpected(IoError::nul_in_path());
    std::string name(path);

    int fd = open_for_reading(name.c_str());
    if (fd < 0) return std::unexpected(IoError::from_errno(errno));
    FileDescriptor file(fd);

    struct stat status {};
    const bool stated = ::fstat(file.get(), &status) == 0;
    block_on_reads(file.get(), stated ? &status : nullptr);
    std::size_t expected_size = 0;
    if (stated && status.st_size > 0) expected_size = static_cast<std::size_t>(status.st_size);

    // One byte more than the reported size, so that the end is seen without
    // growing the buffer when the size was right. The buffer is filled by
    // read() directly, with no clearing pass before, and grows by doubling up
    // to `limit`.
    std::string content;
    std::size_t room = std::min(expected_size + 1, limit);
    bool at_end = false;
    int failure = 0;
    while (!at_end && failure == 0 && content.size() < limit) {
        const std::size_t kept = content.size();
        const std::size_t wanted = kept + room;
        // Reads up to `wanted`, not to the size handed to the callback: some
        // library versions hand over the whole capacity there.
        content.resize_and_overwrite(wanted, [&](char* data, std::size_t) {
            std::size_t filled = kept;
            while (filled < wanted) {
                ssize_t got = ::read(file.get(), data + filled, wanted - filled);
                if (got < 0) {
                    if (errno == EINTR) continue;
                    failure = errno;
                    break;
                }
                if (got == 0) {
                    at_end = true;
                    break;
                }
                filled += static_cast<std::size_t>(got);
            }
            return filled;
        });
        room = std::min(content.size(), limit - content.size());
    }
    if (failure != 0) return std::unexpected(IoError::from_errno(failure));
    return content;
}

}  // namespace velmora::python
