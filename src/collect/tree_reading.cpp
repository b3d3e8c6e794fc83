#include "collect/tree_reading.hpp"

namespace velmora::collect {

std::vector<Text> split_dotted(Text dotted) {
    std::vector<Text> pieces;
    std::size_t piece_start = 0;
    for (;;) {
        const std::size_t dot = dotted.find('.', piece_start);
        if (dot == std::string_view::npos) break;
        pieces.emplace_back(dotted.substr(piece_start, dot - piece_start));
        piece_start = dot + 1;
    }
    pieces.emplace_back(dotted.substr(piece_start));
    return pieces;
}

Text unquote(Text quoted) {
    // The grammar puts a quote at both ends; a shorter span from a tree of
    // another shape yields an empty path rather than a cut past its ends.
    if (quoted.size() < 2) return {};
    return quoted.substr(1, quoted.size() - 2);
}

}  // namespace velmora::collect
