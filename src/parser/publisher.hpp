// The pruned parse tree handed to the model builder.
//
// Nodes are kept in pre-order in one array. Each node records the index one
// past its subtree, so the children of node i are i + 1, then each child's
// subtree end in turn: no per-node child lists, no pointers between nodes.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "parser/var_name.hpp"

namespace velmora::parser {

using Pos = std::uint32_t;
using NodeIndex = std::uint32_t;

struct Node {
    Rules rule;
    NodeIndex index;
    Pos start;
    Pos end;
    bool result;

    // The node's text, cut out of the text that was parsed. A span outside the
    // text or off a UTF-8 character boundary is a fault.
    std::string_view text(std::string_view source) const;
    std::string get_string(std::string_view source) const { return std::string(text(source)); }
};

class Publisher {
    struct Stored {
        Pos start;
        Pos end;
        NodeIndex subtree_end;  // 0 while the node is still open
        Rules rule;
    };

public:
    class ChildIterator {
    public:
        using value_type = NodeIndex;
        using difference_type = std::ptrdiff_t;

        ChildIterator() = default;
        ChildIterator(const Publisher* tree, NodeIndex at) : tree_(tree), at_(at) {}
        NodeIndex operator*() const { return at_; }
        ChildIterator& operator++() {
            at_ = tree_->subtree_end(at_);
            return *this;
        }
        ChildIterator operator++(int) {
            ChildIterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const ChildIterator& other) const { return at_ == other.at_; }

    private:
        const Publisher* tree_ = nullptr;
        NodeIndex at_ = 0;
    };

    struct Children {
        ChildIterator first;
        ChildIterator last;
        ChildIterator begin() const { return first; }
        ChildIterator end() const { return last; }
        bool empty() const { return first == last; }
    };

    // An empty tree holding only the root node 0 (rule Grammar, span 0..0).
    explicit Publisher(std::size_t capacity = 16);

    // Pre-order construction: `open` appends a node as the last child of the
    // innermost open node (the root when none is open); `close` ends it.
    NodeIndex open(Rules rule, Pos start, Pos end);
    void close();

    std::size_t size() const noexcept { return nodes_.size(); }
    Node get_node(NodeIndex index) const;
    Children children(NodeIndex index) const;
    // The first child of the root: the node of the whole file, if any.
    bool has_children(NodeIndex index) const { return !children(index).empty(); }

private:
    NodeIndex subtree_end(NodeIndex index) const {
        NodeIndex end = nodes_[index].subtree_end;
        return end != 0 ? end : static_cast<NodeIndex>(nodes_.size());
    }
    void check_index(NodeIndex index) const;

    std::vector<Stored> nodes_;
    std::vector<NodeIndex> open_;
};

}  // namespace velmora::parser
