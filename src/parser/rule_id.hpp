// Rule identifiers of the grammar and their printed names, made from the
// rule list.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "parser/rule_list.hpp"

namespace velmora::parser {

// One byte per rule, numbered in list order.
enum class Rules : std::uint8_t {
#define VELMORA_RULE_ID(id, body, start_set) id,
    VELMORA_RULES(VELMORA_RULE_ID)
#undef VELMORA_RULE_ID
};

// An identifier as printed: without the trailing '_' of a C++ keyword.
constexpr std::string_view printed_rule_name(std::string_view identifier) {
    return identifier.ends_with('_') ? identifier.substr(0, identifier.size() - 1) : identifier;
}

inline constexpr std::array rule_names = {
#define VELMORA_RULE_NAME(id, body, start_set) printed_rule_name(#id),
    VELMORA_RULES(VELMORA_RULE_NAME)
#undef VELMORA_RULE_NAME
};

inline constexpr std::size_t rule_count = rule_names.size();

// Numbered in ASCII order of the printed names: a new rule goes where its
// name sorts, and the numbers after it move up.
static_assert(std::ranges::adjacent_find(rule_names, std::greater_equal<>()) == rule_names.end(),
              "rules must be listed in ASCII order of their printed names");

constexpr std::string_view rule_name(Rules rule) noexcept {
    return rule_names[static_cast<std::size_t>(rule)];
}

}  // namespace velmora::parser
