// The grammar's rules, made from the rule list: each rule's body (defined in
// rules.cpp), the references bodies invoke, and the start sets.
#pragma once

#include "parser/rule_list.hpp"
#include "parser/source.hpp"
#include "parser/var_name.hpp"

namespace velmora::parser {

// Rules that share a body declare it once each, which is harmless.
#define VELMORA_RULE_BODY(id, body, start_set) \
    Match body(NodeIndex node, Context& context, const Source& source, Pos position);
VELMORA_RULES(VELMORA_RULE_BODY)
#undef VELMORA_RULE_BODY

// A rule identifier with its body: what an element of a rule invokes.
struct RuleRef {
    Rules rule;
    RuleBody body;
};

// One reference per rule, named as the rule: `ref::type_ref`, `ref::float_`.
namespace ref {
#define VELMORA_RULE_REF(id, body, start_set) inline constexpr RuleRef id{Rules::id, body};
VELMORA_RULES(VELMORA_RULE_REF)
#undef VELMORA_RULE_REF
}  // namespace ref

// The body of every rule, by identifier. `variable_name` and `type_dec` share
// one body (`match_name`) but stay separate rules with separate memo entries.
RuleBody rule_body(Rules rule);

// For each rule, the bytes its match can begin with: an evaluation anywhere
// else provably fails at its first byte and may be skipped.
const StartSets& rule_start_sets();

}  // namespace velmora::parser
