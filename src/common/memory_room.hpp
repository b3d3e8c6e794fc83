// How much more memory this process can get.
#pragma once

#include <cstdint>
#include <optional>

namespace velmora {

// The smaller of the room left under the process's address-space limit
// (RLIMIT_AS less its mapped size) and the memory the system can still hand
// out (MemAvailable plus SwapFree); whichever is known, nothing when neither
// is. Reads /proc: tens of microseconds.
std::optional<std::uint64_t> memory_room() noexcept;

}  // namespace velmora
