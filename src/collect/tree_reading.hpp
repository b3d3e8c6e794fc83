// What every builder shares: reading node texts out of the source text and
// answering a child it does not expect.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "collect/errors.hpp"
#include "parser/publisher.hpp"

namespace velmora::collect {

using parser::NodeIndex;
using parser::Publisher;
using parser::Rules;

// The text a node spans, a view into the source text.
inline Text node_text(std::string_view source, const Publisher& tree, NodeIndex node) {
    return tree.get_node(node).text(source);
}

inline Rules rule_of(const Publisher& tree, NodeIndex node) { return tree.get_node(node).rule; }

inline std::unexpected<FidlError> unexpected_node(const Publisher& tree, NodeIndex child,
                                                  std::string_view location) {
    return std::unexpected(FidlError::unexpected_node(rule_of(tree, child), location));
}

inline std::unexpected<FidlError> program_bug(std::string text) {
    return std::unexpected(FidlError::program_bug(std::move(text)));
}

// The program bug of a record left without a part the grammar always gives:
// «Uninitialized value: name in Method::new».
inline std::unexpected<FidlError> uninitialized(std::string_view what, std::string_view location) {
    return program_bug("Uninitialized value: " + std::string(what) + " in " + std::string(location));
}

// How many children of a node have `rule`.
inline std::size_t count_children(const Publisher& tree, NodeIndex node, Rules rule) {
    std::size_t count = 0;
    for (NodeIndex child : tree.children(node)) {
        if (rule_of(tree, child) == rule) {
            ++count;
        }
    }
    return count;
}

// A dotted name cut at every "."; empty pieces are kept.
List<Text> split_dotted(Text dotted, RecordArena& arena);

// A quoted file path without its two quotes, taken byte for byte.
Text unquote(Text quoted);

}  // namespace velmora::collect
