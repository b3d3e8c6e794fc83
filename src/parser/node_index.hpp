// Node numbers, shared by the raw store of a parse and the pruned tree.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::parser {

using NodeIndex = std::uint32_t;

// The most nodes a store or tree holds: one below 2^32, so that an index
// plus one still fits in 32 bits.
inline constexpr std::size_t max_nodes = 0xFFFF'FFFFU;

}  // namespace velmora::parser
