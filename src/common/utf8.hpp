// UTF-8 checks on raw bytes.
#pragma once

#include <string_view>

namespace velmora {

// Whether the bytes are well-formed UTF-8 (no overlongs, no surrogates, no
// code points above U+10FFFF).
bool is_valid_utf8(std::string_view bytes) noexcept;

}  // namespace velmora
