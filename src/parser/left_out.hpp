// The rules whose nodes the tree leaves out, each with everything under it:
// no builder reads them. Brackets and comments carry nothing, and a number
// is read from the text of its `number` node, not from its parts. Both
// writers of the tree follow this one list, the predictive reader and the
// exact engine's pruning, so that the trees they give stay the same.
#pragma once

#include <array>
#include <cstddef>

#include "parser/rule_id.hpp"

namespace velmora::parser {

inline constexpr std::array left_out_rules = {
    Rules::binary, Rules::close_bracket, Rules::comment,           Rules::float_,
    Rules::hex,    Rules::integer,       Rules::multiline_comment, Rules::open_bracket,
};

// One flag a rule: the pruning asks it for every node.
inline constexpr std::array<bool, rule_count> left_out_flags = [] {
    std::array<bool, rule_count> flags{};
    for (Rules rule : left_out_rules) {
        flags[static_cast<std::size_t>(rule)] = true;
    }
    return flags;
}();

constexpr bool is_left_out(Rules rule) noexcept { return left_out_flags[static_cast<std::size_t>(rule)]; }

}  // namespace velmora::parser
