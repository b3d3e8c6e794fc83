#include "collect/enum_value.hpp"

#include <limits>
#include <string>

#include "collect/annotation.hpp"
#include "collect/tree_reading.hpp"

namespace velmora::collect {

namespace {

constexpr std::string_view location = "EnumValue::new";

std::optional<unsigned> digit_value(char c, unsigned base) {
    unsigned value = 0;
    if (c >= '0' && c <= '9') {
        value = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
        value = static_cast<unsigned>(c - 'a') + 10U;
    } else if (c >= 'A' && c <= 'F') {
        value = static_cast<unsigned>(c - 'A') + 10U;
    } else {
        return std::nullopt;
    }
    if (value >= base) {
        return std::nullopt;
    }
    return value;
}

// One or more digits of `base` and nothing else, judged on the value so that
// leading zeros never overflow.
std::optional<std::uint64_t> read_digits(std::string_view digits, unsigned base) {
    if (digits.empty()) {
        return std::nullopt;
    }
    // So few digits cannot overflow: no bound to check on the way.
    const std::size_t safe_length = base == 10 ? 19 : base == 16 ? 16 : 63;
    if (base == 10 && digits.size() <= safe_length) {
        // The common case, one subtraction and test a digit.
        std::uint64_t value = 0;
        for (char c : digits) {
            const auto digit = static_cast<unsigned char>(c - '0');
            if (digit > 9) {
                return std::nullopt;
            }
            value = value * 10 + digit;
        }
        return value;
    }
    if (digits.size() <= safe_length) {
        std::uint64_t value = 0;
        for (char c : digits) {
            const std::optional<unsigned> digit = digit_value(c, base);
            if (!digit) {
                return std::nullopt;
            }
            value = value * base + *digit;
        }
        return value;
    }
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (char c : digits) {
        const std::optional<unsigned> digit = digit_value(c, base);
        if (!digit) {
            return std::nullopt;
        }
        if (value > (max - *digit) / base) {
            return std::nullopt;
        }
        value = value * base + *digit;
    }
    return value;
}

std::optional<std::uint64_t> read_prefixed(std::string_view text, std::string_view prefix, unsigned base) {
    if (!text.starts_with(prefix) || text.size() <= prefix.size()) {
        return std::nullopt;
    }
    return read_digits(text.substr(prefix.size()), base);
}

}  // namespace

std::optional<std::uint64_t> parse_integer(std::string_view text) {
    // A text with either prefix is no decimal number (x and b are not
    // decimal digits), and one without is no other.
    if (text.starts_with("0x")) {
        return read_prefixed(text, "0x", 16);
    }
    if (text.starts_with("0b")) {
        return read_prefixed(text, "0b", 2);
    }
    std::string_view decimal = text;
    if (decimal.starts_with('+')) {
        decimal.remove_prefix(1);
    }
    return read_digits(decimal, 10);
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
