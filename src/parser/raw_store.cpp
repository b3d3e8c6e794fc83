/*
 * Writes down memo hits and reads a node's children back by merging them with the fresh nodes of
 * the pre-order. `connect` passes `add_hit` every child but the innermost open node, and
 * `children` starts at `first_hit_after` and walks both arrays once. Nodes and hits are only
 * appended, so `at` never falls along `hits_`, which the binary search needs.
 */
#include "parser/raw_store.hpp"

#include <algorithm>

#include "common/fault.hpp"

namespace velmora::parser {

RawStore::RawStore(std::size_t capacity) {
    nodes_.reserve(capacity < 1 ? 1 : capacity);
    nodes_.push_back({0, 0, Rules::Grammar, true, 0});
}

void RawStore::add_hit(NodeIndex child) {
    // `open_` ascends, since indices grow and only its back is popped, so it can be searched by
    // halves.
    expect(child < nodes_.size(), "attached node outside the raw store");
    // Replaying a hit on a running node would copy its range into itself.
    expect(!std::binary_search(open_.begin(), open_.end(), child), "memo hit on a running evaluation");
    hits_.push_back({open_.empty() ? 0 : open_.back(), child, static_cast<NodeIndex>(nodes_.size())});
}

std::size_t RawStore::first_hit_after(NodeIndex node) const {
    auto it =
        std::partition_point(hits_.begin(), hits_.end(), [&](const Hit& hit) { return hit.at <= node; });
    return static_cast<std::size_t>(it - hits_.begin());
}

std::vector<NodeIndex> RawStore::children(NodeIndex node) const {
    expect(node < nodes_.size(), "node index outside the raw store");
    std::uint16_t depth = nodes_[node].depth;
    std::vector<NodeIndex> found;
    std::size_t hit = first_hit_after(node);
    auto take_hits_until = [&](std::size_t count) {
        for (; hit < hits_.size() && hits_[hit].at <= count; ++hit) {
            if (hits_[hit].parent == node) {
                found.push_back(hits_[hit].target);
            }
        }
    };
    NodeIndex at = node + 1;
    for (; at < nodes_.size() && nodes_[at].depth > depth; ++at) {
        if (nodes_[at].depth == depth + 1) {
            take_hits_until(at);
            found.push_back(at);
        }
    }
    // Takes the hits after the last fresh child: `at` is now one past the node's range, the
    // highest count its own hits can carry.
    take_hits_until(at);
    return found;
}

}  // namespace velmora::parser
