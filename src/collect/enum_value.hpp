#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "collect/errors.hpp"
#include "collect/records.hpp"
#include "collect/staging.hpp"
#include "parser/publisher.hpp"

namespace velmora::collect {

// The value of a number text: decimal with an optional single "+", else "0x"
// and hexadecimal digits, else "0b" and binary digits; nothing when none
// applies or the value does not fit in 64 bits.
std::optional<std::uint64_t> parse_integer(std::string_view text);

// The record of an `enum_value` node: one enumerator, with its value when one
// is written.
Result<EnumValue> build_enum_value(std::string_view source, const parser::Publisher& tree,
                                   parser::NodeIndex node, BuildMemory& memory);

}  // namespace velmora::collect
