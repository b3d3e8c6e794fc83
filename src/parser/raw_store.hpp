// The raw tree of one parse: every rule evaluation, failed ones included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/fault.hpp"
#include "common/large_memory.hpp"
#include "parser/node_index.hpp"
#include "parser/rule_id.hpp"
#include "parser/source.hpp"

namespace velmora::parser {

// One rule evaluation of the raw parse.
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

// A graph rather than a tree, since a node reached again through the memo
// is attached to every parent that asked for it.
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
    // The first hit that happened after `node` was added.
    std::size_t first_hit_after(NodeIndex node) const;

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
    // Attaches a node to the innermost open node (the root when none is):
    // the first attachment of an open node closes it, any later one is a
    // memo hit.
    void connect(NodeIndex child) {
        if (!open_.empty() && open_.back() == child) {
            open_.pop_back();
        } else {
            add_hit(child);
        }
    }

    // The children of a node in attachment order, read off the node order
    // and the hits: the store's format spelled out, against which pruning's
    // single pass is checked.
    std::vector<NodeIndex> children(NodeIndex node) const;

    static constexpr std::size_t max_depth = 0xFFFFU;

private:
    // Out of line: hits are rare, and evaluations keep a smaller frame.
    void add_hit(NodeIndex child);

    GrowableArray<RawNode> nodes_;
    GrowableArray<Hit> hits_;
    // The nodes added and not yet attached, innermost last.
    std::vector<NodeIndex> open_;
};

}  // namespace velmora::parser
