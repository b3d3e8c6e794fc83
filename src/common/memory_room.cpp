/*
 * Estimates how many more bytes the process can get from two independent sources: its
 * address-space limit and the system's free memory. Each source yields nothing when it has no
 * answer, which is distinct from a room of zero. memory_room combines them, and the helpers below
 * it read and parse the /proc text without allocating.
 */
#include "common/memory_room.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string_view>

namespace velmora {

namespace {

// The start of a small /proc file; empty when it cannot be read.
std::string_view read_proc(const char* path, char (&buffer)[4096]) noexcept {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::size_t filled = 0;
    // A read may return fewer bytes than asked, so it repeats until end of file, an error or a
    // full buffer. The view returned points into the caller's buffer and is valid only as long as
    // that is.
    while (filled < sizeof buffer) {
        ssize_t got = ::read(fd, buffer + filled, sizeof buffer - filled);
        if (got <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return {buffer, filled};
}

// Finds the first occurrence of the label, skips spaces and reads decimal digits, ignoring what
// follows: "MemAvailable:   2048 kB" gives 2048. An empty label matches at the start of the text.
// Missing digits or a value past 64 bits give nothing.
std::optional<std::uint64_t> number_after(std::string_view text, std::string_view label) noexcept {
    std::size_t at = text.find(label);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    at = text.find_first_not_of(' ', at + label.size());
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (error != std::errc()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint64_t> address_space_room() noexcept {
    rlimit limit{};
    // Without a limit there is no bound to report, so the system's figure decides alone.
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    char buffer[4096];
    // The first field of statm is the mapped size in pages.
    std::optional<std::uint64_t> pages = number_after(read_proc("/proc/self/statm", buffer), "");
    long page = ::sysconf(_SC_PAGESIZE);
    if (!pages || page <= 0) {
        return std::nullopt;
    }
    std::uint64_t mapped = *pages * static_cast<std::uint64_t>(page);
    // The comparison keeps the unsigned subtraction from wrapping when the mapped size already
    // reaches the limit.
    return limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 0;
}

std::optional<std::uint64_t> system_room() noexcept {
    char buffer[4096];
    std::string_view meminfo = read_proc("/proc/meminfo", buffer);
    std::optional<std::uint64_t> available = number_after(meminfo, "MemAvailable:");
    if (!available) {
        return std::nullopt;
    }
    // A missing swap line counts as no swap, whereas a missing MemAvailable makes the whole figure
    // unknown.
    std::uint64_t swap = number_after(meminfo, "SwapFree:").value_or(0);
    // The fields are in units of 1024 bytes: 2048 available and 1024 swap give 3145728 bytes.
    return (*available + swap) * 1024;
}

}  // namespace

std::optional<std::uint64_t> memory_room() noexcept {
    std::optional<std::uint64_t> address_space = address_space_room();
    std::optional<std::uint64_t> system = system_room();
    if (address_space && system) {
        return std::min(*address_space, *system);
    }
    // At most one is known here; if neither is, the empty system value is returned.
    return address_space ? address_space : system;
}

}  // namespace velmora
