/*
 * Decodes, validates and repairs UTF-8 held in raw bytes. A single-step decoder judges every
 * non-ASCII character, while the prefix scan passes over ASCII in blocks and calls the decoder
 * only where a block has a high bit set or too few bytes remain. Validation asks whether that
 * prefix covers the whole input; the lossy conversion alternates between copying a prefix and
 * stepping over one bad sequence. No state is kept between calls.
 */
#include "common/utf8.hpp"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora {

Utf8Step utf8_step(std::string_view bytes, std::size_t at) noexcept {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return {1, true, lead};
    }

    // Sequence length and the allowed range of the second byte.
    std::size_t length = 0;
    // Four leads narrow this range. E0 80 would encode a value below U+0800 and F0 80 one below
    // U+10000, both overlong; ED A0 would begin the surrogates at U+D800, and F4 90 would be
    // U+110000.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead == 0xE0) {
        length = 3;
        low = 0xA0;
    } else if (lead == 0xED) {
        length = 3;
        high = 0x9F;
    } else if (lead >= 0xE1 && lead <= 0xEF) {
        length = 3;
    } else if (lead == 0xF0) {
        length = 4;
        low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        length = 4;
    } else if (lead == 0xF4) {
        length = 4;
        high = 0x8F;
    } else {
        // Continuation bytes, C0 and C1 (which could only encode values below 0x80) and F5 upward
        // start nothing. Length 1 still lets a caller move on.
        return {1, false, 0};
    }
    // The lead's payload bits, with six more from each later byte: E2 82 AC gives 0x2, then 0x82,
    // then 0x20AC.
    const unsigned char lead_bits = length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07;
    auto code_point = static_cast<char32_t>(lead & lead_bits);
    std::size_t taken = 1;
    while (taken < length && at + taken < bytes.size()) {
        const unsigned char next = byte(taken);
        if (next < low || next > high) {
            // The offending byte is not counted, so it gets its own chance as a lead: in E2 41 the
            // length is 1 and the "A" survives.
            break;
        }
        code_point = (code_point << 6U) | (next & 0x3FU);
        // The narrowed range binds the second byte alone; later ones take the full 80 to BF.
        low = 0x80;
        high = 0xBF;
        ++taken;
    }
    if (taken < length) {
        return {taken, false, 0};
    }
    return {length, true, code_point};
}

Utf8Prefix well_formed_utf8_prefix(std::string_view bytes) noexcept {
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Skip ASCII 64 (where the processor has 16-byte registers), 32,
        // then eight bytes at a time: most interface files are ASCII.
#if defined(__SSE2__)
        while (bytes.size() - at >= 64) {
            const char* p = bytes.data() + at;
            // ORing the four registers keeps a top bit set in any of the 64 bytes, so one movemask
            // tests them all.
            const __m128i any =
                _mm_or_si128(_mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16))),
                             _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48))));
            if (_mm_movemask_epi8(any) != 0) {
                break;
            }
            at += 64;
        }
#endif
        while (bytes.size() - at >= 32) {
            std::uint64_t chunks[4];
            std::memcpy(chunks, bytes.data() + at, sizeof chunks);
            if (((chunks[0] | chunks[1] | chunks[2] | chunks[3]) & 0x8080808080808080ULL) != 0) {
                break;
            }
            at += 32;
        }
        if (at == bytes.size()) {
            break;
        }
        if (bytes.size() - at >= 8) {
            std::uint64_t chunk;
            // Copying avoids an unaligned or wrongly typed read.
            std::memcpy(&chunk, bytes.data() + at, sizeof chunk);
            if ((chunk & 0x8080808080808080ULL) == 0) {
                at += 8;
                continue;
            }
        }
        const Utf8Step step = utf8_step(bytes, at);
        if (!step.valid) {
            // A lead byte followed by good continuation bytes up to the end
            // is a character cut short, not (yet) an invalid one.
            const auto lead = static_cast<unsigned char>(bytes[at]);
            // E2 82 at the very end is cut short, since its length 2 reaches the end. E2 41 is
            // invalid because the step stops before the end, and a lone 80 because it is no lead.
            const bool cut_short = at + step.length == bytes.size() && lead >= 0xC2 && lead <= 0xF4;
            return {at, !cut_short};
        }
        at += step.length;
    }
    return {at, false};
}

bool is_valid_utf8(std::string_view bytes) noexcept {
    return well_formed_utf8_prefix(bytes).length == bytes.size();
}

std::string lossy_utf8(std::string_view bytes) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string text;
    // A starting size only: a replacement takes three bytes, perhaps for a single bad one, so the
    // text may outgrow it.
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Well-formed runs go over whole; each invalid sequence is replaced.
        const std::size_t valid = well_formed_utf8_prefix(bytes.substr(at)).length;
        text.append(bytes.substr(at, valid));
        at += valid;
        if (at == bytes.size()) {
            break;
        }
        text.append(replacement);
        // At least one byte, so the loop advances. A character cut short at the end also becomes
        // one replacement.
        at += utf8_step(bytes, at).length;
    }
    return text;
}

}  // namespace velmora
