// The predictive path: a recursive-descent reading of the grammar that writes
// the pruned tree while it reads, with no memo and no raw store. It is the
// fast road for texts it accepts; for any other text it gives up, and the
// exact engine alone decides whether the text is accepted and where a
// refusal stops.
#pragma once

#include <optional>

#include "parser/parse.hpp"
#include "parser/publisher.hpp"
#include "parser/source.hpp"

namespace velmora::parser {

// Exponent chains («1e1e1…») are the grammar's only recursion; past this
// many nested exponents the path gives up, far below the exact engine's
// nesting bound, which then decides.
inline constexpr unsigned max_predicted_exponents = 96;

// The tree `prune` gives after the exact engine, when this path accepts the
// text; nothing when it gives up. It prints nothing and refuses nothing.
// With `parts`, each part of the file goes to that sink as soon as it is
// read, and its nodes are then taken back (unless predictions are checked,
// which needs the whole tree): the tree holds the file node and the
// comments between parts.
std::optional<Publisher> predict(const Source& source, const PartSink* parts = nullptr);

}  // namespace velmora::parser
