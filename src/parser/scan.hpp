// Byte classes and the scans over runs of bytes that the lexical rules make:
// shared by the exact engine's rule bodies and the predictive recogniser, so
// both read a name, a blank run or a comment the same way.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "parser/source.hpp"

namespace velmora::parser::scan {

// Classes of the bytes the lexical loops test, so that each test is one
// lookup. Index 256, the end of the text, is in no class.
enum ByteClass : std::uint8_t {
    space_or_tab = 1,
    carriage_return = 2,
    line_feed = 4,
    name_start_byte = 8,  // '_', 'A' to 'Z', 'a' to 'z'
    digit_byte = 16,      // '0' to '9'
    slash = 32,           // '/', which may open a comment
};

// What `ws`, `inline_ws` and `line_tail` skip besides comments, and `blanks`.
inline constexpr std::uint8_t ws_bytes = space_or_tab | carriage_return | line_feed;
inline constexpr std::uint8_t inline_ws_bytes = space_or_tab | carriage_return;

constexpr std::array<std::uint8_t, 257> make_byte_classes() {
    std::array<std::uint8_t, 257> classes{};
    classes[' '] = classes['\t'] = space_or_tab;
    classes['\r'] = carriage_return;
    classes['\n'] = line_feed;
    classes['_'] = name_start_byte;
    for (unsigned b = 'A'; b <= 'Z'; ++b) {
        classes[b] = name_start_byte;
        classes[b + ('a' - 'A')] = name_start_byte;
    }
    for (unsigned b = '0'; b <= '9'; ++b) {
        classes[b] = digit_byte;
    }
    classes['/'] = slash;
    return classes;
}

inline constexpr std::array<std::uint8_t, 257> byte_classes = make_byte_classes();

inline bool has_class(const Source& s, Pos p, std::uint8_t classes) {
    return (byte_classes[s.byte_or_end(p)] & classes) != 0;
}

inline bool is_name_start(const Source& s, Pos p) { return has_class(s, p, name_start_byte); }

// Runs of bytes of some classes (names, digits, blanks) are mostly shorter
// than sixteen bytes, so a vector test of sixteen bytes (the compiler's
// vector types: SSE2 on x86-64) usually finds the end at once, without a
// loop whose exit the processor mispredicts.
using Bytes = unsigned char __attribute__((vector_size(16)));
using ByteMask = signed char __attribute__((vector_size(16)));  // what comparing Bytes gives

template <std::uint8_t classes>
ByteMask in_classes(Bytes chunk) {
    static_assert((classes & slash) == 0, "a slash is looked at alone, never skipped in a run");
    ByteMask in{};
    if constexpr ((classes & space_or_tab) != 0) {
        in |= (chunk == ' ') | (chunk == '\t');
    }
    if constexpr ((classes & carriage_return) != 0) {
        in |= chunk == '\r';
    }
    if constexpr ((classes & line_feed) != 0) {
        in |= chunk == '\n';
    }
    // A range is one unsigned comparison after a shift of its low end to 0.
    if constexpr ((classes & name_start_byte) != 0) {
        const Bytes folded = chunk | 0x20;  // 'A' to 'Z' onto 'a' to 'z', nothing else into them
        in |= (folded - static_cast<unsigned char>('a') <= static_cast<unsigned char>('z' - 'a')) |
              (chunk == '_');
    }
    if constexpr ((classes & digit_byte) != 0) {
        in |= chunk - static_cast<unsigned char>('0') <= static_cast<unsigned char>('9' - '0');
    }
    return in;
}

// A bit for each byte of a chunk that `mask` marks, the first byte lowest.
// A loop tests the word for zero and counts its trailing zeros only on the
// way out.
inline unsigned marked_bits(ByteMask mask) {
#if defined(__SSE2__)
    // One instruction gathers them.
    return static_cast<unsigned>(_mm_movemask_epi8(std::bit_cast<__m128i>(mask)));
#else
    unsigned bits = 0;
    for (unsigned i = 0; i < sizeof(Bytes); ++i) {
        bits |= mask[i] != 0 ? 1U << i : 0U;
    }
    return bits;
#endif
}

// The same for the bytes `mask` leaves unmarked: the bits are flipped after
// they are gathered, one instruction on a word rather than two on the vector.
inline unsigned unmarked_bits(ByteMask mask) { return marked_bits(mask) ^ ((1U << sizeof(Bytes)) - 1); }

// The offset of the lowest bit set in `bits`, which is not 0.
inline Pos lowest_bit(unsigned bits) { return static_cast<Pos>(std::countr_zero(bits)); }

// The first position at or after `at` whose byte is in none of `classes`.
template <std::uint8_t classes>
Pos skip_class_run(const Source& s, Pos at) {
    const char* text = s.bytes().data();
    while (s.length() - at >= sizeof(Bytes)) {
        Bytes chunk;
        std::memcpy(&chunk, text + at, sizeof chunk);
        if (unsigned bits = unmarked_bits(in_classes<classes>(chunk)); bits != 0) {
            return at + lowest_bit(bits);
        }
        at += sizeof(Bytes);
    }
    while (has_class(s, at, classes)) {
        ++at;
    }
    return at;
}

inline Pos skip_digits(const Source& s, Pos p) { return skip_class_run<digit_byte>(s, p); }

// The end of the name that starts at `p` (a name-start byte), past its
// letters, digits and underscores.
inline Pos skip_name_rest(const Source& s, Pos p) {
    return skip_class_run < name_start_byte | digit_byte > (s, p);
}

// ( " " / "\t" / "\r" / "\n" )*
inline Pos blanks(const Source& s, Pos p) { return skip_class_run<ws_bytes>(s, p); }

// ( " " / "\t" )+
inline Match gap(const Source& s, Pos p) {
    Pos at = skip_class_run<space_or_tab>(s, p);
    return at > p ? Match{true, at} : Match{false, p};
}

// A name: a letter or '_', then letters, digits and '_'.
inline Match identifier(const Source& s, Pos p) {
    if (!is_name_start(s, p)) {
        return {false, p};
    }
    return {true, skip_name_rest(s, p + 1)};
}

// The end of the run of hexadecimal digits at `p` (either case).
inline Pos skip_hex_digits(const Source& s, Pos p) {
    while (s.in_range(p, '0', '9') || s.in_range(p, 'A', 'F') || s.in_range(p, 'a', 'f')) {
        ++p;
    }
    return p;
}

// The end of the run of binary digits at `p`.
inline Pos skip_binary_digits(const Source& s, Pos p) {
    while (s.is_byte(p, '0') || s.is_byte(p, '1')) {
        ++p;
    }
    return p;
}

// The first '@' or '*' at or after `at`, or the end of the text. Annotation
// texts are long prose, so sixteen bytes are compared at a time.
inline Pos find_at_sign_or_star(const Source& s, Pos at) {
    const char* text = s.bytes().data();
    const Pos length = s.length();
    while (length - at >= sizeof(Bytes)) {
        Bytes chunk;
        std::memcpy(&chunk, text + at, sizeof chunk);
        if (unsigned bits = marked_bits((chunk == '@') | (chunk == '*')); bits != 0) {
            return at + lowest_bit(bits);
        }
        at += sizeof(Bytes);
    }
    while (at < length && text[at] != '@' && text[at] != '*') {
        ++at;
    }
    return at;
}

// The end of an annotation's contents: the next '@' or "**>" at or after
// `p`, or the end of the text; a '*' that does not begin "**>" is text.
inline Pos annotation_content_end(const Source& s, Pos p) {
    Pos at = find_at_sign_or_star(s, p);
    while (at < s.length() && s.byte_at(at) == '*' && !s.has_literal(at, "**>")) {
        at = find_at_sign_or_star(s, at + 1);
    }
    return at;
}

// The end of a line comment whose "//" starts at `p`: its line feed, which
// is not part of it, or the end of the text.
inline Pos line_comment_end(const Source& s, Pos p) {
    std::size_t line_feed_at = s.bytes().find('\n', std::size_t{p} + 2);
    return line_feed_at == std::string_view::npos ? s.length() : static_cast<Pos>(line_feed_at);
}

// The end of a block comment whose "/*" starts at `p`, just past the first
// "*/"; 0 when it is never closed (no comment ends at 0).
inline Pos block_comment_end(const Source& s, Pos p) {
    std::size_t close = s.bytes().find("*/", std::size_t{p} + 2);
    return close == std::string_view::npos ? 0 : static_cast<Pos>(close + 2);
}

// The end of a quoted path whose opening quote is at `p`, just past the
// closing quote; 0 when it is never closed.
inline Pos quoted_path_end(const Source& s, Pos p) {
    std::size_t quote = s.bytes().find('"', std::size_t{p} + 1);
    return quote == std::string_view::npos ? 0 : static_cast<Pos>(quote + 1);
}

}  // namespace velmora::parser::scan
