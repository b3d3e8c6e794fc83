// The pruned parse tree handed to the model builder.
//
// Nodes are kept in pre-order in one array. Each node records the index one
// past its subtree, so the children of node i are i + 1, then each child's
// subtree end in turn: no per-node child lists, no pointers between nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "common/fault.hpp"
#include "common/large_memory.hpp"
#include "parser/node_index.hpp"
#include "parser/rule_id.hpp"
#include "parser/source.hpp"

namespace velmora::parser {

struct Node {
    Rules rule;
    Pos start;
    Pos end;

    // The node's text, cut out of the text that was parsed. A span outside the
    // text is a fault. Every rule starts and ends at an ASCII byte or an end
    // of the text, so a span of a parse of valid UTF-8 is never off a
    // character boundary: the builders read every name through here, and
    // that is not checked again on each read.
    std::string_view text(std::string_view source) const {
        expect(start <= end && end <= source.size(), "node span lies outside the text");
        return {source.data() + start, end - start};
    }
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
    Publisher(Publisher&&) noexcept = default;
    Publisher& operator=(Publisher&&) noexcept = default;
    // Keeps a small block of nodes for the thread's next tree.
    ~Publisher();

    // Pre-order construction: `open` appends a node as the last child of the
    // innermost open node (the root when none is open); `close` ends it.
    // Tests build their trees with these; the parse writes through TreeWriter.
    NodeIndex open(Rules rule, Pos start, Pos end) {
        expect(nodes_.size() < max_nodes, "tree holds too many nodes");
        auto index = static_cast<NodeIndex>(nodes_.size());
        nodes_.push_back({start, end, 0, rule});
        open_.push_back(index);
        return index;
    }
    void close() {
        expect(!open_.empty(), "close without an open node");
        nodes_[open_.back()].subtree_end = static_cast<NodeIndex>(nodes_.size());
        open_.pop_back();
    }
    // Gives back the room past the last node.
    void shrink_to_fit() { nodes_.shrink_to_fit(); }

    // Inline: the model builder reads every node through these.
    std::size_t size() const noexcept { return nodes_.size(); }
    // Bytes held by the nodes, used or not.
    std::size_t reserved_bytes() const noexcept { return nodes_.reserved_bytes(); }
    Node get_node(NodeIndex index) const {
        check_index(index);
        const Stored& n = nodes_[index];
        return {n.rule, n.start, n.end};
    }
    Children children(NodeIndex index) const {
        check_index(index);
        return {ChildIterator(this, index + 1), ChildIterator(this, subtree_end(index))};
    }
    bool has_children(NodeIndex index) const { return !children(index).empty(); }

private:
    // The writer of the predictive path and of pruning, which keep each open
    // node's index themselves.
    friend class TreeWriter;

    NodeIndex subtree_end(NodeIndex index) const {
        NodeIndex end = nodes_[index].subtree_end;
        return end != 0 ? end : static_cast<NodeIndex>(nodes_.size());
    }
    void check_index(NodeIndex index) const { expect(index < nodes_.size(), "node index outside the tree"); }

    GrowableArray<Stored> nodes_;
    std::vector<NodeIndex> open_;
};

}  // namespace velmora::parser
