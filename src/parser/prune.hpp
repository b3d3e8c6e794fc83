// From the raw store of a finished parse to the pruned tree.
#pragma once

#include <optional>

#include "parser/publisher.hpp"
#include "parser/raw_store.hpp"

namespace velmora::parser {

// The successful, non-empty matches of a raw tree but those of the rules
// left out (left_out.hpp) and everything under them, each node copied under
// every kept parent it was attached to. Nothing when the copy would need
// 2^32 nodes.
std::optional<Publisher> prune(const RawStore& raw);

}  // namespace velmora::parser
