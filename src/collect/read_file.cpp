#include "collect/read_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/pass_up.hpp"
#include "common/utf8.hpp"
#include "parser/parse.hpp"

namespace velmora::collect {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens for reading without waiting in open(), where a device may wait for
// ever (a FIFO waits for its writer afterwards, in wait_for_writer). An
// interrupted open is tried again unless `stop` says otherwise.
std::expected<int, ReadFailure> open_for_reading(const char* name, StopCheck stop) {
    while (true) {
        const int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EINTR) {
            return std::unexpected(IoError::from_errno(errno));
        }
        if (stop.requested()) {
            return std::unexpected(ReadStopped{});
        }
    }
}

// A FIFO opened without waiting reads as ended until a writer comes: it
// waits here for one, as a blocking open() would, with the same outcome.
// poll() returns once a writer has written, or has come and gone without
// writing (a hang-up, which the kernel reports only once a writer was
// there). It waits on the descriptor already open rather than in a second,
// blocking open(): a writer that came and went between the two would leave
// its text unread. A signal that interrupts the wait asks `stop`, as one
// that interrupts a read does.
std::expected<void, ReadFailure> wait_for_writer(int fd, StopCheck stop) {
    while (true) {
        if (stop.requested()) {
            return std::unexpected(ReadStopped{});
        }
        pollfd waited{fd, POLLIN, 0};
        void* waiting = stop.wait_begins != nullptr ? stop.wait_begins() : nullptr;
        const int ready = ::poll(&waited, 1, -1);
        const int poll_errno = errno;
        if (stop.wait_begins != nullptr) {
            stop.wait_ends(waiting);
        }
        if (ready > 0) {
            return {};
        }
        if (ready < 0 && poll_errno != EINTR) {
            return std::unexpected(IoError::from_errno(poll_errno));
        }
    }
}

// Reads of anything but a regular file block again as usual, so a FIFO that
// has a writer is read to its end. Regular files ignore the flag: no calls.
void block_on_reads(int fd, const struct stat* status) {
    if (status != nullptr && S_ISREG(status->st_mode)) {
        return;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
}

// fstat by its own system call where the kernel's struct stat is the C
// library's: the library's fstat asks fstatat for the empty path relative to
// the descriptor, which costs the kernel a look at that path (about a tenth of
// the call here, and a small file's load makes four calls in all).
bool status_of(int fd, struct stat* status) {
#if defined(SYS_fstat) && (defined(__x86_64__) || defined(__aarch64__))
    return ::syscall(SYS_fstat, fd, status) == 0;
#else
    return ::fstat(fd, status) == 0;
#endif
}

// How the reading of a file ended.
enum class ReadEnd { reading, end_of_file, failed, invalid_utf8, stopped };

// The whole file, as read_whole_file reads it; with `only_regular_up_to`,
// a file that turns out to be anything but a regular file of at most that
// many bytes is closed unread (ReadStopped), before any wait for a writer.
std::expected<std::string, ReadFailure> read_file(std::string_view path, StopCheck stop, std::size_t limit,
                                                  std::optional<std::size_t> only_regular_up_to) {
    if (path.find('\0') != std::string_view::npos) {
        return std::unexpected(IoError::nul_in_path());
    }
    // The path with its terminating NUL; most fit on the stack.
    char short_name[256];
    std::string long_name;
    const char* name = short_name;
    if (path.size() < sizeof short_name) {
        std::memcpy(short_name, path.data(), path.size());
        short_name[path.size()] = '\0';
    } else {
        long_name.assign(path);
        name = long_name.c_str();
    }

    auto opened = open_for_reading(name, stop);
    if (!opened) {
        return pass_up(opened);
    }
    FileDescriptor file(*opened);

    struct stat status{};
    const bool stated = status_of(file.get(), &status);
    if (only_regular_up_to && (!stated || !S_ISREG(status.st_mode) ||
                               static_cast<std::uint64_t>(status.st_size) > *only_regular_up_to)) {
        return std::unexpected(ReadStopped{});
    }
    if (stated && S_ISFIFO(status.st_mode)) {
        auto waited = wait_for_writer(file.get(), stop);
        if (!waited) {
            return pass_up(waited);
        }
    }
    block_on_reads(file.get(), stated ? &status : nullptr);
    std::size_t expected_size = 0;
    if (stated && status.st_size > 0) {
        expected_size = static_cast<std::size_t>(status.st_size);
    }
    // A read of a regular file returns less than asked only at its end: once
    // the size the system reported has arrived, a short read ends the file
    // without a second read to see it. (Files of the kernel's pseudo file
    // systems report no size and are read to a read of nothing.)
    const bool short_read_ends = expected_size > 0 && S_ISREG(status.st_mode);

    // Only a read that may wait lets other threads run; a regular file's
    // reads never wait long.
    const bool may_wait = !stated || !S_ISREG(status.st_mode);
    auto read_some = [&](int fd, char* into, std::size_t count) {
        if (!may_wait || stop.wait_begins == nullptr) {
            return ::read(fd, into, count);
        }
        void* waiting = stop.wait_begins();
        const ssize_t got = ::read(fd, into, count);
        const int read_errno = errno;
        stop.wait_ends(waiting);
        errno = read_errno;
        return got;
    };

    // One byte more than the reported size, so that the end is seen without
    // growing the buffer when the size was right. The buffer is filled by
    // read() directly, with no clearing pass before, and grows by doubling up
    // to `limit`. Each read's bytes are checked while they are fresh in the
    // cache; a character split between two reads is checked whole once its
    // last byte arrives.
    std::string content;
    std::size_t room = std::min(expected_size + 1, limit);
    std::size_t checked = 0;  // bytes known to be whole well-formed characters
    ReadEnd end = ReadEnd::reading;
    int failure = 0;
    while (end == ReadEnd::reading && content.size() < limit) {
        const std::size_t kept = content.size();
        const std::size_t wanted = kept + room;
        // Reads up to `wanted`, not to the size handed to the callback: some
        // library versions hand over the whole capacity there.
        try {
            content.reserve(wanted);
        } catch (const std::bad_alloc&) {
            // Told as the parse's prompt check tells it, with the buffer given
            // back first: the file's size, all it needs, and what is left.
            const std::size_t length = std::max(expected_size, kept);
            content = std::string();
            parser::check_memory_to_read(length, wanted);
            throw;
        }
        content.resize_and_overwrite(wanted, [&](char* data, std::size_t) {
            std::size_t filled = kept;
            while (filled < wanted && end == ReadEnd::reading) {
                // Asked before every read, so that a signal that arrived
                // while the last read was checked or the buffer grew is seen
                // before the next read fills up to two gigabytes.
                if (stop.requested()) {
                    end = ReadEnd::stopped;
                    break;
                }
                const ssize_t got = read_some(file.get(), data + filled, wanted - filled);
                if (got > 0) {
                    const bool short_read = filled + static_cast<std::size_t>(got) < wanted;
                    filled += static_cast<std::size_t>(got);
                    const Utf8Prefix prefix = well_formed_utf8_prefix({data + checked, filled - checked});
                    checked += prefix.length;
                    if (prefix.invalid) {
                        end = ReadEnd::invalid_utf8;
                    } else if (short_read && short_read_ends && filled >= expected_size) {
                        end = ReadEnd::end_of_file;
                    }
                } else if (got == 0) {
                    end = ReadEnd::end_of_file;
                } else if (errno != EINTR) {
                    failure = errno;
                    end = ReadEnd::failed;
                }
            }
            return filled;
        });
        room = std::min(content.size(), limit - content.size());
    }
    switch (end) {
    case ReadEnd::failed: return std::unexpected(IoError::from_errno(failure));
    case ReadEnd::invalid_utf8: return std::unexpected(IoError::invalid_utf8());
    case ReadEnd::stopped: return std::unexpected(ReadStopped{});
    case ReadEnd::reading:
    case ReadEnd::end_of_file: break;
    }
    // The end of the file may cut the last character short; the limit only
    // cuts a file that is refused for its length.
    if (checked != content.size() && content.size() < limit) {
        return std::unexpected(IoError::invalid_utf8());
    }
    return content;
}

}  // namespace

std::expected<std::string, ReadFailure> read_whole_file(std::string_view path, StopCheck stop,
                                                        std::size_t limit) {
    return read_file(path, stop, limit, std::nullopt);
}

std::expected<std::string, ReadFailure> read_small_regular_file(std::string_view path, std::size_t most) {
    return read_file(path, never_stop, read_limit, most);
}

}  // namespace velmora::collect
