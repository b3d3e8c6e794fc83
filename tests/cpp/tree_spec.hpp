// Hand-built parse trees for builder tests: each node names its rule and the
// text it spans, found in the source at or after the end of the previous
// sibling (or the start of the parent). Where that first occurrence is not
// the one meant, mark the node's text inside a longer context: "method «m»".
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "parser/publisher.hpp"

namespace velmora::testing {

struct N {
    parser::Rules rule;
    std::string text;
    std::vector<N> children;

    N(parser::Rules r, std::string t, std::vector<N> c = {})
        : rule(r), text(std::move(t)), children(std::move(c)) {}
};

namespace detail {

inline void place(parser::Publisher& tree, std::string_view source, const std::vector<N>& nodes,
                  std::size_t cursor) {
    constexpr std::string_view open_mark = "«";
    constexpr std::string_view close_mark = "»";
    for (const N& node : nodes) {
        std::string context = node.text;
        std::size_t offset = 0;
        std::size_t length = context.size();
        if (const std::size_t open = context.find(open_mark); open != std::string::npos) {
            const std::size_t close = context.find(close_mark, open);
            if (close == std::string::npos) {
                throw std::logic_error("unclosed mark in " + node.text);
            }
            offset = open;
            length = close - open - open_mark.size();
            context.erase(close, close_mark.size());
            context.erase(open, open_mark.size());
        }
        const std::size_t at = source.find(context, cursor);
        if (at == std::string_view::npos) {
            throw std::logic_error("text not in source: " + node.text);
        }
        const auto start = static_cast<parser::Pos>(at + offset);
        const auto end = static_cast<parser::Pos>(start + length);
        tree.open(node.rule, start, end);
        place(tree, source, node.children, start);
        tree.close();
        cursor = end;
    }
}

}  // namespace detail

inline parser::Publisher make_tree(std::string_view source, const std::vector<N>& top) {
    parser::Publisher tree;
    detail::place(tree, source, top, 0);
    return tree;
}

// The tree of a whole file: one Grammar node spanning the text, over `children`.
inline parser::Publisher file_tree(std::string_view source, std::vector<N> children) {
    return make_tree(source, {N(parser::Rules::Grammar, std::string(source), std::move(children))});
}

}  // namespace velmora::testing
