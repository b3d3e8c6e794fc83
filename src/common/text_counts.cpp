#include "common/text_counts.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace velmora {

namespace {

// The compiler's vector types (SSE2 on x86-64, NEON on aarch64). A
// comparison gives -1 in each lane that holds, so subtracting it counts.
using Bytes = unsigned char __attribute__((vector_size(16)));
using SignedBytes = signed char __attribute__((vector_size(16)));

// Byte lanes count at most this many vectors before they are added up.
constexpr std::size_t vectors_per_round = 255;

std::size_t lane_sum(Bytes lanes) {
    std::size_t sum = 0;
    for (std::size_t i = 0; i < sizeof(Bytes); ++i) {
        sum += lanes[i];
    }
    return sum;
}

}  // namespace

TextCounts count_line_feeds_and_characters(std::string_view bytes) noexcept {
    const char* data = bytes.data();
    std::size_t line_feeds = 0;
    std::size_t continuations = 0;
    std::size_t at = 0;
    while (bytes.size() - at >= sizeof(Bytes)) {
        const std::size_t end =
            at + std::min((bytes.size() - at) / sizeof(Bytes), vectors_per_round) * sizeof(Bytes);
        Bytes feeds{};
        Bytes continuing{};
        for (; at < end; at += sizeof(Bytes)) {
            SignedBytes chunk;
            std::memcpy(&chunk, data + at, sizeof chunk);
            feeds -= std::bit_cast<Bytes>(chunk == '\n');
            // 0x80 to 0xBF are -128 to -65 as signed bytes.
            continuing -= std::bit_cast<Bytes>(chunk < -64);
        }
        line_feeds += lane_sum(feeds);
        continuations += lane_sum(continuing);
    }
    for (; at < bytes.size(); ++at) {
        line_feeds += data[at] == '\n' ? 1U : 0U;
        continuations += is_continuation_byte(data[at]) ? 1U : 0U;
    }
    return {line_feeds, bytes.size() - continuations};
}

}  // namespace velmora
