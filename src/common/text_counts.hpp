// Counting over long texts at memory speed: the line feeds and the
// characters of a run of UTF-8, sixteen bytes at a time.
#pragma once

#include <cstddef>
#include <string_view>

namespace velmora {

// Whether the byte continues a UTF-8 sequence (0x80 to 0xBF): every other
// byte of well-formed UTF-8 begins a character.
inline bool is_continuation_byte(char byte) noexcept {
    return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

struct TextCounts {
    std::size_t line_feeds;
    std::size_t characters;  // the bytes that are no continuation bytes, as Python counts well-formed UTF-8
};
TextCounts count_line_feeds_and_characters(std::string_view bytes) noexcept;

}  // namespace velmora
