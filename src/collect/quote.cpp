// The quoted form of texts and paths, as dumps and messages print them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "collect/dump.hpp"

namespace velmora::collect {

namespace {

struct CodePointRange {
    char32_t low;
    char32_t high;
};

constexpr CodePointRange escaped_ranges[] = {
#include "collect/unicode_tables.inc"
};

bool needs_unicode_escape(char32_t code_point) {
    const auto* after = std::upper_bound(
        std::begin(escaped_ranges), std::end(escaped_ranges), code_point,
        [](char32_t cp, const CodePointRange& range) { return cp < range.low; });
    return after != std::begin(escaped_ranges) && code_point <= std::prev(after)->high;
}

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

bool is_continuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

// One well-formed UTF-8 character at `at`, or nothing when the bytes there do
// not start one (overlong forms, surrogates and values past U+10FFFF included).
std::optional<Decoded> decode_at(std::string_view bytes, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80U) return Decoded{lead, 1};

    struct Shape {
        unsigned char lead_mask;
        unsigned char lead_bits;
        std::size_t length;
        char32_t minimum;
    };
    static constexpr Shape shapes[] = {
        {0xE0U, 0xC0U, 2, 0x80}, {0xF0U, 0xE0U, 3, 0x800}, {0xF8U, 0xF0U, 4, 0x10000}};
    const auto* shape = std::find_if(std::begin(shapes), std::end(shapes), [&](const Shape& s) {
        return (lead & s.lead_mask) == s.lead_bits;
    });
    if (shape == std::end(shapes)) return std::nullopt;
    const std::size_t length = shape->length;
    const char32_t minimum = shape->minimum;
    auto value = static_cast<char32_t>(lead & ~shape->lead_mask & 0xFF);
    if (bytes.size() - at < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if (!is_continuation(byte(i))) return std::nullopt;
        value = (value << 6U) | (byte(i) & 0x3FU);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    return Decoded{value, length};
}

constexpr std::string_view hex_digits_lower = "0123456789abcdef";
constexpr std::string_view hex_digits_upper = "0123456789ABCDEF";

void append_unicode_escape(std::string& out, char32_t code_point) {
    std::array<char, 8> digits{};
    std::size_t count = 0;
    do {
        digits[count++] = hex_digits_lower[code_point & 0xFU];
        code_point >>= 4U;
    } while (code_point != 0);
    out += "\\u{";
    while (count > 0) out += digits[--count];
    out += '}';
}

void append_byte_escape(std::string& out, unsigned char byte) {
    out += "\\x";
    out += hex_digits_upper[byte >> 4U];
    out += hex_digits_upper[byte & 0xFU];
}

// Invalid UTF-8 is written byte by byte as \xHH in both forms: a text never
// holds it when it comes from parsed input, and escaping cannot fail.
std::string quote(std::string_view bytes, bool escape_single_quote) {
    std::string out;
    out.reserve(bytes.size() + 2);
    out += '"';
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::optional<Decoded> decoded = decode_at(bytes, at);
        if (!decoded) {
            append_byte_escape(out, static_cast<unsigned char>(bytes[at]));
            ++at;
            continue;
        }
        const char32_t cp = decoded->code_point;
        switch (cp) {
            case U'\\': out += "\\\\"; break;
            case U'"': out += "\\\""; break;
            case U'\n': out += "\\n"; break;
            case U'\r': out += "\\r"; break;
            case U'\t': out += "\\t"; break;
            case U'\0': out += "\\0"; break;
            case U'\'':
                out += escape_single_quote ? "\\'" : "'";
                break;
            default:
                if (needs_unicode_escape(cp)) {
                    append_unicode_escape(out, cp);
                } else {
                    out.append(bytes.substr(at, decoded->length));
                }
        }
        at += decoded->length;
    }
    out += '"';
    return out;
}

}  // namespace

std::string quote_text(std::string_view utf8) { return quote(utf8, false); }

std::string quote_path(std::string_view bytes) { return quote(bytes, true); }

}  // namespace velmora::collect
