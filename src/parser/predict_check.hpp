// The predictive path checked against the exact engine: with
// VELMORA_CHECK_FAST_PATH=1 in the environment when the program starts, every
// tree the path gives is compared with the exact engine's tree of the same
// text, and a difference is a fault. The test scripts turn it on; off, it
// costs one test of a flag per accepted text.
#pragma once

#include <optional>
#include <string>

#include "parser/publisher.hpp"
#include "parser/source.hpp"

namespace velmora::parser {

// Read once, when the program (or the module) is loaded.
extern const bool predictions_checked;

// Where two trees of one text first part, node by node in pre-order (rule,
// span and parent): nothing when they are the same tree.
std::optional<std::string> first_tree_difference(const Publisher& predicted, const Publisher& exact);

// Parses the text again with the exact engine alone and raises a fault when
// it refuses the text or gives another tree. A parse the exact engine could
// not finish for want of memory or stack decides nothing and passes.
void check_prediction(const Source& source, const Publisher& predicted);

}  // namespace velmora::parser
