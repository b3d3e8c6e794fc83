// UTF-8 on raw bytes: one decoding step, validation, and lossy conversion.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// The sequence that starts at `at` (below bytes.size()). A well-formed
// character gives its code point and length. Otherwise `valid` is false and
// `length` is that of the maximal prefix of a well-formed sequence (at least
// one byte): overlong forms, surrogates and values past U+10FFFF are refused
// at their second byte.
struct Utf8Step {
    std::size_t length;
    bool valid;
    char32_t code_point;
};
Utf8Step utf8_step(std::string_view bytes, std::size_t at) noexcept;

// How much of `bytes` is well-formed UTF-8: the longest prefix made of whole
// well-formed characters, and whether an invalid sequence follows it. When
// none does, what follows (if anything) is the start of a character that the
// end of the bytes cuts short: bytes read later may complete it.
struct Utf8Prefix {
    std::size_t length;
    bool invalid;
};
Utf8Prefix well_formed_utf8_prefix(std::string_view bytes) noexcept;

// Whether the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes) noexcept;

// The bytes as text, each maximal invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace velmora
