/*
 * Words byte counts in decimal units and throws a message built from them when the known free
 * memory falls short of a parse's need.
 */
#include "common/memory_shortage.hpp"

#include <cstdio>
#include <optional>

#include "common/memory_room.hpp"

namespace velmora {

std::string byte_size(std::uint64_t bytes) {
    char text[32];
    const auto value = static_cast<double>(bytes);
    // The unit is picked before rounding, so 999,999 bytes takes the kB branch and prints "1000
    // kB".
    if (bytes >= 1'000'000'000U) {
        std::snprintf(text, sizeof text, "%.1f GB", value / 1e9);
    } else if (bytes >= 1'000'000U) {
        std::snprintf(text, sizeof text, "%.0f MB", value / 1e6);
    } else if (bytes >= 1'000U) {
        std::snprintf(text, sizeof text, "%.0f kB", value / 1e3);
    } else {
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    }
    return text;
}

void check_memory_left(std::uint64_t length, std::uint64_t need) {
    std::optional<std::uint64_t> room = memory_room();
    // Unknown room passes, as does room equal to `need`; `!room` comes first so an empty optional
    // is never dereferenced.
    if (!room || *room >= need) {
        return;
    }
    throw MemoryShortage("a text of " + byte_size(length) + " needs at least " + byte_size(need) +
                         " of memory to be parsed; " + byte_size(*room) + " are available");
}

}  // namespace velmora
