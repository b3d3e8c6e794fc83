// Writes a pruned tree straight into a Publisher, in pre-order, for a writer
// that keeps the index of each node it has open itself: the predictive
// reader in its frames, pruning at each depth of its replay. Everything
// written from a node on can be taken back: that is how a failed attempt of
// the reader leaves nothing behind.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <new>

#include "parser/publisher.hpp"

namespace velmora::parser {

class TreeWriter {
public:
    // Thrown when the tree would need a node index beyond 32 bits, which
    // takes a text of gigabytes.
    struct Full {};
    // Thrown when the memory left holds no more nodes. The nodes met (those
    // written and those passed over) and the start of the last written tell
    // how far the text was read: the writer's own unwinding takes its open
    // nodes back before a handler sees the tree.
    struct OutOfMemory : std::bad_alloc {
        OutOfMemory(std::size_t nodes_met, Pos last_start) : met(nodes_met), reached(last_start) {}
        std::size_t met;
        Pos reached;
    };

    explicit TreeWriter(Publisher& tree) : nodes_(tree.nodes_) {}

    NodeIndex size() const noexcept { return static_cast<NodeIndex>(nodes_.size()); }

    // A node whose children follow it, until `close`.
    NodeIndex open(Rules rule, Pos start) {
        NodeIndex index = next_index();
        nodes_.push_back({start, start, 0, rule});
        return index;
    }
    void close(NodeIndex node, Pos end) noexcept {
        nodes_[node].end = end;
        close(node);
    }
    // The same for a node whose end is known when it opens.
    NodeIndex open(Rules rule, Pos start, Pos end) {
        NodeIndex index = next_index();
        nodes_.push_back({start, end, 0, rule});
        return index;
    }
    void close(NodeIndex node) noexcept { nodes_[node].subtree_end = size(); }
    // A node without children.
    void leaf(Rules rule, Pos start, Pos end) {
        NodeIndex index = next_index();
        nodes_.push_back({start, end, index + 1, rule});
    }
    // A node of a rule the tree leaves out (left_out.hpp): not written, only
    // counted, as the exact engine makes it all the same.
    void pass_over() noexcept { ++passed_over_; }
    void set_rule(NodeIndex node, Rules rule) noexcept { nodes_[node].rule = rule; }
    // Takes back `node` and everything written after it.
    void drop(NodeIndex node) noexcept { nodes_.truncate(node); }

private:
    // The index of the next node; the limit is checked only when the store
    // must grow, so the push that follows never reallocates.
    NodeIndex next_index() {
        if (nodes_.size() == nodes_.capacity()) [[unlikely]] {
            grow();
        }
        return size();
    }
    [[gnu::noinline]] void grow() {
        const std::size_t count = nodes_.size();
        if (count >= max_nodes) {
            throw Full{};
        }
        // Near the end of the memory a doubling may not fit where a smaller
        // step still does: an eighth more, as often as needed.
        for (const std::size_t more : {count, count / 8 + 1}) {
            try {
                nodes_.reserve(std::min(max_nodes, count + more));
                return;
            } catch (const std::bad_alloc&) {}
        }
        throw OutOfMemory(count + passed_over_, nodes_[count - 1].start);
    }

    GrowableArray<Publisher::Stored>& nodes_;
    std::size_t passed_over_ = 0;
};

}  // namespace velmora::parser
