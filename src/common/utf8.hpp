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

// Whether the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes) noexcept;

// The bytes as text, each maximal invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace velmora
