#include "parser/publisher.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "common/fault.hpp"

namespace velmora::parser {

namespace {

// The node block of the thread's last small tree, kept for the next one: a
// small text is parsed without an allocation. A block of a megabyte or more
// (the tree of a text of about 800 KB) goes back to the system at once, so
// a thread keeps less than that between calls.
struct SpareNodes {
    Block block;
    SpareNodes() = default;
    SpareNodes(const SpareNodes&) = delete;
    SpareNodes& operator=(const SpareNodes&) = delete;
    ~SpareNodes() { free_block(block); }
};
thread_local SpareNodes spare_nodes;

}  // namespace

Publisher::Publisher(std::size_t capacity) {
    if (capacity < 1) capacity = 1;
    Block& spare = spare_nodes.block;
    if (spare.data != nullptr && spare.bytes / sizeof(Stored) >= capacity) {
        nodes_.adopt(std::exchange(spare, Block{}));
    } else {
        nodes_.reserve(capacity);
    }
    nodes_.push_back({0, 0, 0, Rules::Grammar});
}

Publisher::~Publisher() {
    Block block = nodes_.release();
    Block& spare = spare_nodes.block;
    if (block.bytes < large_block_bytes && block.bytes > spare.bytes) std::swap(block, spare);
    free_block(block);
}


}  // namespace velmora::parser

namespace velmora::parser {

RawStore::RawStore(std::size_t capacity) {
    nodes_.reserve(capacity < 1 ? 1 : capacity);
    nodes_.push_back({0, 0, Rules::Grammar, true, 0});
}

void RawStore::end_children(NodeIndex owner, std::size_t base) const {
    expect(base <= hits_.size(), "children block begins past the hit list");
    expect(open_.empty() ? owner == 0 : open_.back() == owner, "children ended for a node that is not open");
}

void RawStore::add_hit(NodeIndex child) {
    expect(child < nodes_.size(), "attached node outside the raw store");
    // Replaying a hit on a running node would copy its range into itself.
    expect(!std::binary_search(open_.begin(), open_.end(), child), "memo hit on a running evaluation");
    hits_.push_back({open_.empty() ? 0 : open_.back(), child, static_cast<NodeIndex>(nodes_.size())});
}

namespace {
// The first hit that happened after `node` was added.
std::size_t first_hit_after(std::span<const RawStore::Hit> hits, NodeIndex node) {
    auto it = std::partition_point(hits.begin(), hits.end(),
                                   [&](const RawStore::Hit& hit) { return hit.at <= node; });
    return static_cast<std::size_t>(it - hits.begin());
}

bool is_kept(const RawNode& node) { return node.result && node.start != node.end; }
}  // namespace

std::vector<NodeIndex> RawStore::children(NodeIndex node) const {
    expect(node < nodes_.size(), "node index outside the raw store");
    std::uint16_t depth = nodes_[node].depth;
    std::vector<NodeIndex> found;
    std::size_t hit = first_hit_after(hits_, node);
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
    take_hits_until(at);
    return found;
}

std::optional<Publisher> prune(const RawStore& raw) {
    std::span<const RawNode> nodes = raw.nodes();
    std::span<const RawStore::Hit> hits = raw.hits();
    const auto n = static_cast<NodeIndex>(nodes.size());
    // With the first-byte shortcuts most raw nodes are kept, so the raw count
    // is the starting size; unused room of a large block is never touched.
    Publisher out(n);
    auto& tree = out.nodes_;

    // Replays the parse in one forward pass over the nodes, taking each hit
    // before the node whose index is its count. A node is copied at its depth
    // in the pruned tree, which closes every open copy at that depth or
    // deeper. A failed or empty node starts a skip of everything deeper up to
    // its subtree's end, and of the hits whose parent lies in there. A hit
    // on a kept node copies that node's range again, from the hits made after
    // it began, as a nested replay.
    constexpr std::uint32_t no_skip = 0x10000;  // above any 16-bit depth
    struct Replay {
        NodeIndex root;            // the node whose range is replayed (0: all)
        NodeIndex next;            // next node to look at
        std::size_t hit;           // next hit to look at
        std::uint32_t end_depth;   // the range ends at a node this shallow
        std::int64_t depth_shift;  // pruned depth minus raw depth
        std::uint32_t skip_depth;  // nodes deeper than this are left out
        NodeIndex skip_root;       // the left-out node that began the skip
    };
    Replay now{0, 1, 0, 0, 0, no_skip, 0};
    std::vector<Replay> suspended;
    // The open copy at each depth of the pruned tree, up to `open_depth`.
    std::vector<NodeIndex> open{0};
    std::size_t open_depth = 0;

    auto pruned_depth = [&](NodeIndex node) {
        return static_cast<std::size_t>(std::int64_t{nodes[node].depth} + now.depth_shift);
    };
    // Appends a copy at `depth`, closing every open copy at that depth or
    // deeper; false when the pruned tree is full.
    auto place = [&](const RawNode& node, std::size_t depth) __attribute__((always_inline)) {
        if (tree.size() >= RawStore::max_nodes) {
            return false;
        }
        auto index = static_cast<NodeIndex>(tree.size());
        for (; open_depth >= depth; --open_depth) {
            tree[open[open_depth]].subtree_end = index;
        }
        tree.push_back({node.start, node.end, 0, node.rule});
        if (open.size() <= depth) {
            open.resize(depth + 1);
        }
        open[depth] = index;
        open_depth = depth;
        return true;
    };

    for (;;) {
        if (now.hit < hits.size() && hits[now.hit].at <= now.next && hits[now.hit].parent >= now.root) {
            const RawStore::Hit& hit = hits[now.hit++];
            const bool parent_kept = now.skip_depth == no_skip || hit.parent < now.skip_root;
            if (!parent_kept || !is_kept(nodes[hit.target])) {
                continue;
            }
            std::size_t depth = pruned_depth(hit.parent) + 1;
            if (!place(nodes[hit.target], depth)) {
                return std::nullopt;
            }
            suspended.push_back(now);
            std::uint32_t target_depth = nodes[hit.target].depth;
            now = {hit.target, hit.target + 1, first_hit_after(hits, hit.target), target_depth,
                   static_cast<std::int64_t>(depth) - std::int64_t{target_depth}, no_skip, 0};
            continue;
        }
        if (now.next >= n || nodes[now.next].depth <= now.end_depth) {
            if (suspended.empty()) {
                break;
            }
            now = suspended.back();
            suspended.pop_back();
            continue;
        }
        // The nodes before the next hit's count, up to the end of the range.
        const NodeIndex run_end = now.hit < hits.size() ? std::min(n, hits[now.hit].at) : n;
        for (; now.next < run_end; ++now.next) {
            const RawNode& node = nodes[now.next];
            if (node.depth <= now.end_depth) {
                break;
            }
            if (node.depth > now.skip_depth) {
                continue;
            }
            if (!is_kept(node)) {
                now.skip_depth = node.depth;
                now.skip_root = now.next;
                continue;
            }
            now.skip_depth = no_skip;
            if (!place(node, pruned_depth(now.next))) {
                return std::nullopt;
            }
        }
    }
    // The root stays open: its subtree is the whole tree.
    for (; open_depth > 0; --open_depth) {
        tree[open[open_depth]].subtree_end = static_cast<NodeIndex>(tree.size());
    }
    // The tree lives on through the model build: it keeps no unused room.
    tree.shrink_to_fit();
    return out;
}

}  // namespace velmora::parser
