#include "collect/enum_value.hpp"

#include <array>
#include <limits>
#include <string>

#include "collect/annotation.hpp"
#include "collect/tree_reading.hpp"

namespace velmora::collect {

namespace {

constexpr std::string_view location = "EnumValue::new";

// The value of each byte as a digit, 16 for a byte that is no digit of any
// base read here: a byte is a digit of `base` when its entry is below it.
constexpr std::array<std::uint8_t, 256> digit_values = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(16);
    for (std::size_t c = 0; c < 10; ++c) {
        values['0' + c] = static_cast<std::uint8_t>(c);
    }
    for (std::size_t c = 0; c < 6; ++c) {
        values['a' + c] = static_cast<std::uint8_t>(10 + c);
        values['A' + c] = static_cast<std::uint8_t>(10 + c);
    }
    return values;
}();

// One or more digits of `base` and nothing else, judged on the value so that
// leading zeros never overflow.
template <unsigned base>
std::optional<std::uint64_t> read_digits(std::string_view digits) {
    if (digits.empty()) {
        return std::nullopt;
    }
    // So few digits cannot overflow: no bound to check on the way.
    constexpr std::size_t safe_length = base == 10 ? 19 : base == 16 ? 16 : 63;
    const bool bounded = digits.size() > safe_length;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (char c : digits) {
        const unsigned digit = digit_values[static_cast<unsigned char>(c)];
        if (digit >= base) {
            return std::nullopt;
        }
        if (bounded && value > (max - digit) / base) {
            return std::nullopt;
        }
        value = value * base + digit;
    }
    return value;
}

}  // namespace

std::optional<std::uint64_t> parse_integer(std::string_view text) {
    // A text with either prefix is no decimal number (x and b are not
    // decimal digits), and one without is no other; a prefix alone is no
    // number.
    if (text.size() >= 2 && text[0] == '0') {
        if (text[1] == 'x') {
            return read_digits<16>(text.substr(2));
        }
        if (text[1] == 'b') {
            return read_digits<2>(text.substr(2));
        }
    }
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
    }
    return read_digits<10>(text);
}

Result<EnumValue> build_enum_value(std::string_view source, const Publisher& tree, NodeIndex node,
                                   BuildMemory& memory) {
    const parser::Node value_node = tree.get_node(node);
    // Built in the result itself, as a field declaration is.
    Result<EnumValue> result(std::in_place, value_node.start, value_node.end);
    EnumValue& value = *result;
    bool named = false;
    for (NodeIndex child : tree.children(node)) {
        switch (rule_of(tree, child)) {
        case Rules::annotation_block:
            if (auto set = set_annotations(value.annotations, source, tree, child, memory); !set) {
                return pass_up(set);
            }
            break;
        case Rules::number: {
            const Text text = node_text(source, tree, child);
            value.value = parse_integer(text);
            if (!value.value) {
                return std::unexpected(FidlError::integer_conversion(std::string(text)).found_at(text));
            }
            break;
        }
        case Rules::variable_name:
            value.name = node_text(source, tree, child);
            named = true;
            break;
        default: return unexpected_node(tree, child, location);
        }
    }
    if (!named) {
        return uninitialized("name", location);
    }
    return result;
}

}  // namespace velmora::collect
