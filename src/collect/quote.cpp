/*
 * Turns raw bytes into printable, escaped text. The three public functions share one loop, which
 * decodes a character at a time and appends either its escape or its own bytes to the output; they
 * differ only in whether a single quote is escaped and whether double quotes surround the result.
 * No state is kept between calls.
 */
#include "collect/quote.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "collect/unicode_tables.hpp"
#include "common/utf8.hpp"

namespace velmora::collect {

namespace {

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
    while (count > 0) {
        out += digits[--count];
    }
    out += '}';
}

void append_byte_escape(std::string& out, unsigned char byte) {
    out += "\\x";
    out += hex_digits_upper[byte >> 4U];
    out += hex_digits_upper[byte & 0xFU];
}

// Invalid UTF-8 is written byte by byte as \xHH in both forms: a text never
// holds it when it comes from parsed input, and escaping cannot fail.
void append_escaped(std::string& out, std::string_view bytes, bool escape_single_quote) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const Utf8Step step = utf8_step(bytes, at);
        if (!step.valid) {
            append_byte_escape(out, static_cast<unsigned char>(bytes[at]));
            // Moving on by a single byte lets a valid character right after a bad byte still be
            // decoded.
            ++at;
            continue;
        }
        const char32_t cp = step.code_point;
        switch (cp) {
        case U'\\': out += "\\\\"; break;
        case U'"': out += "\\\""; break;
        case U'\n': out += "\\n"; break;
        case U'\r': out += "\\r"; break;
        case U'\t': out += "\\t"; break;
        case U'\0': out += "\\0"; break;
        case U'\'': out += escape_single_quote ? "\\'" : "'"; break;
        default:
            if (needs_unicode_escape(cp)) {
                append_unicode_escape(out, cp);
            } else {
                out.append(bytes.substr(at, step.length));
            }
        }
        at += step.length;
    }
}

std::string quote(std::string_view bytes, bool escape_single_quote) {
    std::string out;
    // Room for the text and its two quotes; escapes may still make the string grow.
    out.reserve(bytes.size() + 2);
    out += '"';
    append_escaped(out, bytes, escape_single_quote);
    out += '"';
    return out;
}

}  // namespace

std::string quote_text(std::string_view utf8) { return quote(utf8, false); }

std::string quote_path(std::string_view bytes) { return quote(bytes, true); }

// Double quotes are escaped here too, so the result equals quote_path's without its first and last
// characters.
std::string escaped_path(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    append_escaped(out, bytes, true);
    return out;
}

}  // namespace velmora::collect
