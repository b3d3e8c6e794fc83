// The pruned parse tree handed to the model builder.
//
// Nodes are kept in pre-order in one array. Each node records the index one
// past its subtree, so the children of node i are i + 1, then each child's
// subtree end in turn: no per-node child lists, no pointers between nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/fault.hpp"
#include "common/large_memory.hpp"
#include "parser/rule_id.hpp"
#include "parser/source.hpp"

namespace velmora::parser {

using NodeIndex = std::uint32_t;

class RawStore;

inline bool is_char_boundary(std::string_view text, Pos at) {
    return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0U) != 0x80U;
}

struct Node {
    Rules rule;
    NodeIndex index;
    Pos start;
    Pos end;
    bool result;

    // The node's text, cut out of the text that was parsed. A span outside the
    // text or off a UTF-8 character boundary is a fault.
    std::string_view text(std::string_view source) const {
        expect(start <= end && end <= source.size(), "node span lies outside the text");
        expect(is_char_boundary(source, start) && is_char_boundary(source, end),
               "node span is not on a character boundary");
        return source.substr(start, end - start);
    }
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
    Publisher(Publisher&&) noexcept = default;
    Publisher& operator=(Publisher&&) noexcept = default;
    // Keeps a small block of nodes for the thread's next tree.
    ~Publisher();

    // Pre-order construction: `open` appends a node as the last child of the
    // innermost open node (the root when none is open); `close` ends it.
    // Inline: pruning calls them once per kept node.
    NodeIndex open(Rules rule, Pos start, Pos end) {
        expect(nodes_.size() < std::numeric_limits<NodeIndex>::max(), "tree holds too many nodes");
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

    // Inline: the model builder reads every node through these.
    std::size_t size() const noexcept { return nodes_.size(); }
    // Bytes held by the nodes, used or not.
    std::size_t reserved_bytes() const noexcept { return nodes_.reserved_bytes(); }
    Node get_node(NodeIndex index) const {
        check_index(index);
        const Stored& n = nodes_[index];
        return {n.rule, index, n.start, n.end, true};
    }
    Children children(NodeIndex index) const {
        check_index(index);
        return {ChildIterator(this, index + 1), ChildIterator(this, subtree_end(index))};
    }
    bool has_children(NodeIndex index) const { return !children(index).empty(); }

private:
    // Writes its nodes directly, closing each subtree as it ends.
    friend std::optional<Publisher> prune(const RawStore& raw);
    // The predictive path's writer, which keeps each open node's index itself.
    friend class TreeWriter;

    NodeIndex subtree_end(NodeIndex index) const {
        NodeIndex end = nodes_[index].subtree_end;
        return end != 0 ? end : static_cast<NodeIndex>(nodes_.size());
    }
    void check_index(NodeIndex index) const { expect(index < nodes_.size(), "node index outside the tree"); }

    GrowableArray<Stored> nodes_;
    std::vector<NodeIndex> open_;
};

// One rule evaluation of the raw parse, failed ones included.
struct RawNode {
    Pos start;
    Pos end;
    Rules rule;
    bool result;
    // Number of evaluations open when this one began (the root has 0): with
    // the pre-order of the store it gives the nesting, so no child lists.
    std::uint16_t depth;
};
static_assert(sizeof(RawNode) <= 12);

// The raw tree of one parse: a graph, since a node reached again through the
// memo is attached to every parent that asked for it.
//
// Nodes stand in pre-order with their depth, so the children an evaluation
// made itself are implicit: the nodes one level deeper inside its range. Only
// the second and later attachments of a node (memo hits, about one in twenty)
// are written down, in the order they happened, as a `Hit` naming the parent,
// the node and the node count at that moment; a hit stands before the fresh
// children whose index is at least that count. Node 0 is the root placeholder.
class RawStore {
public:
    struct Hit {
        NodeIndex parent;
        NodeIndex target;
        NodeIndex at;  // the node count when the hit happened
    };

    explicit RawStore(std::size_t capacity);

    std::size_t size() const noexcept { return nodes_.size(); }
    // Bytes held by the nodes and hits, used or not.
    std::size_t reserved_bytes() const noexcept { return nodes_.reserved_bytes() + hits_.reserved_bytes(); }
    // Gives back the room the store reserved and did not use.
    void shrink_to_fit() {
        nodes_.shrink_to_fit();
        hits_.shrink_to_fit();
    }
    const RawNode& node(NodeIndex index) const { return nodes_[index]; }
    std::span<const RawNode> nodes() const noexcept { return nodes_; }
    std::span<const Hit> hits() const noexcept { return hits_; }

    // The nodes added and not yet attached: the evaluations still running.
    std::size_t open_count() const noexcept { return open_.size(); }
    // Whether one more node still gets a 32-bit index.
    bool can_add_node() const noexcept { return nodes_.size() < max_nodes; }
    // Appends a node, open until it is attached to its parent.
    NodeIndex add_node(Rules rule) {
        expect(open_.size() < max_depth, "raw tree nested too deep");
        auto index = static_cast<NodeIndex>(nodes_.size());
        nodes_.push_back({0, 0, rule, false, static_cast<std::uint16_t>(open_.size() + 1)});
        open_.push_back(index);
        return index;
    }
    void set_node(NodeIndex index, bool result, Pos start, Pos end) {
        RawNode& n = nodes_[index];
        n.start = start;
        n.end = end;
        n.result = result;
    }

    // Bracket the children of an open node; the nesting is kept by
    // `add_node` and `connect`, so they only check that `owner` is the
    // innermost open node (0, the root, when none is).
    std::size_t begin_children() const noexcept { return hits_.size(); }
    void end_children(NodeIndex owner, std::size_t base) const;
    // Attaches a node to the innermost open node: the first attachment of an
    // open node closes it, any later one is a memo hit.
    void connect(NodeIndex child) {
        if (!open_.empty() && open_.back() == child) {
            open_.pop_back();
        } else {
            add_hit(child);
        }
    }

    // The children of a node in attachment order, read off the node order
    // and the hits.
    std::vector<NodeIndex> children(NodeIndex node) const;

    // One below 2^32, so that a node index plus one still fits in 32 bits.
    static constexpr std::size_t max_nodes = 0xFFFF'FFFFU;
    static constexpr std::size_t max_depth = 0xFFFFU;

private:
    // Out of line: hits are rare, and evaluations keep a smaller frame.
    void add_hit(NodeIndex child);

    GrowableArray<RawNode> nodes_;
    GrowableArray<Hit> hits_;
    // The nodes added and not yet attached, innermost last.
    std::vector<NodeIndex> open_;
};

// The successful, non-empty matches of a raw tree, each node copied under
// every kept parent it was attached to. Nothing when the copy would need
// 2^32 nodes.
std::optional<Publisher> prune(const RawStore& raw);

}  // namespace velmora::parser
