#include "collect/tree_reading.hpp"

#include <algorithm>

namespace velmora::collect {

List<Text> split_dotted(Text dotted, RecordArena& arena) {
    ListBuilder<Text> pieces(arena, static_cast<std::size_t>(std::ranges::count(dotted, '.')) + 1);
    std::size_t piece_start = 0;
    for (;;) {
        const std::size_t dot = dotted.find('.', piece_start);
        if (dot == std::string_view::npos) {
            break;
        }
        pieces.push_back(dotted.substr(piece_start, dot - piece_start));
        piece_start = dot + 1;
    }
    pieces.push_back(dotted.substr(piece_start));
    return pieces.list();
}

Text unquote(Text quoted) {
    // The grammar puts a quote at both ends; a shorter span from a tree of
    // another shape yields an empty path rather than a cut past its ends.
    if (quoted.size() < 2) {
        return {};
    }
    return quoted.substr(1, quoted.size() - 2);
}

}  // namespace velmora::collect
