// The rule bodies of the grammar and the inline matchers they share.
#pragma once

#include "parser/source.hpp"
#include "parser/var_name.hpp"

namespace velmora::parser {

// The body of every rule, by identifier. `variable_name` and `type_dec` share
// one body (`identifier`) but stay separate rules with separate memo entries.
RuleBody rule_body(Rules rule);

// For each rule, the bytes its match can begin with: an evaluation anywhere
// else provably fails at its first byte and may be skipped.
const StartSets& rule_start_sets();

// Inline matchers: no identifier, no node of their own. Those that skip
// comments take the running rule's node, so comment nodes hang under it.
Pos ws(NodeIndex node, Context& context, const Source& source, Pos position);
Pos inline_ws(NodeIndex node, Context& context, const Source& source, Pos position);
Pos line_tail(NodeIndex node, Context& context, const Source& source, Pos position);
Match gap(const Source& source, Pos position);
Pos blanks(const Source& source, Pos position);
Match identifier(const Source& source, Pos position);

}  // namespace velmora::parser
