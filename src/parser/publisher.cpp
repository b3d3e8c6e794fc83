#include "parser/publisher.hpp"

#include <algorithm>
#include <limits>

#include "common/fault.hpp"

namespace velmora::parser {

namespace {
bool is_char_boundary(std::string_view text, Pos at) {
    return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0U) != 0x80U;
}
}  // namespace

std::string_view Node::text(std::string_view source) const {
    expect(start <= end && end <= source.size(), "node span lies outside the text");
    expect(is_char_boundary(source, start) && is_char_boundary(source, end),
           "node span is not on a character boundary");
    return source.substr(start, end - start);
}

Publisher::Publisher(std::size_t capacity) {
    nodes_.reserve(capacity < 1 ? 1 : capacity);
    nodes_.push_back({0, 0, 0, Rules::Grammar});
}

void Publisher::check_index(NodeIndex index) const {
    expect(index < nodes_.size(), "node index outside the tree");
}

Node Publisher::get_node(NodeIndex index) const {
    check_index(index);
    const Stored& n = nodes_[index];
    return {n.rule, index, n.start, n.end, true};
}

Publisher::Children Publisher::children(NodeIndex index) const {
    check_index(index);
    return {ChildIterator(this, index + 1), ChildIterator(this, subtree_end(index))};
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

bool RawStore::index_blocks(std::vector<NodeIndex>& index) const {
    index.clear();
    return true;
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

std::vector<NodeIndex> RawStore::children(std::span<const NodeIndex>, NodeIndex node) const {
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

std::optional<Publisher> prune(const RawStore& raw, std::span<const NodeIndex>) {
    std::span<const RawNode> nodes = raw.nodes();
    std::span<const RawStore::Hit> hits = raw.hits();
    const auto n = static_cast<NodeIndex>(nodes.size());
    // With the first-byte shortcuts most raw nodes are kept, so the raw count
    // is the starting size; unused room of a large block is never touched.
    Publisher out(n);
    auto& tree = out.nodes_;

    // Replays the parse: a frame per copied raw node that has children,
    // reading its fresh children in node order and its hits in hit order. A
    // hit on a kept node copies that node's range again, from the hits made
    // after it began.
    struct Frame {
        NodeIndex node;
        NodeIndex next;    // next raw node to look at
        std::size_t hit;   // next hit to look at
        NodeIndex copy;    // its index in the pruned tree
        std::uint32_t child_depth;
        bool reached_by_hit;  // then its cursors are its own
    };
    std::vector<Frame> stack;
    stack.push_back({0, 1, 0, 0, 1, false});

    const NodeIndex hit_count = static_cast<NodeIndex>(hits.size());
    for (;;) {
        Frame& top = stack.back();
        const bool fresh = top.next < n && nodes[top.next].depth == top.child_depth;
        // The next child: a hit of this node that came before the next fresh
        // child, else that fresh child, else none.
        NodeIndex child = 0;
        std::size_t child_hit = 0;
        bool reached_by_hit = false;
        if (top.hit < hit_count && hits[top.hit].parent == top.node &&
            (!fresh || hits[top.hit].at <= top.next)) {
            child = hits[top.hit++].target;
            if (!is_kept(nodes[child])) {
                continue;
            }
            child_hit = first_hit_after(hits, child);
            reached_by_hit = true;
        } else if (fresh) {
            child = top.next;
            if (!is_kept(nodes[child])) {
                // Left out with everything below it, and the hits made inside.
                NodeIndex after = child + 1;
                while (after < n && nodes[after].depth > top.child_depth) {
                    ++after;
                }
                while (top.hit < hit_count && hits[top.hit].parent >= child && hits[top.hit].parent < after) {
                    ++top.hit;
                }
                top.next = after;
                continue;
            }
            // A leaf leaves the cursors where they are; a frame takes them over.
            top.next = child + 1;
            child_hit = top.hit;
        } else {
            Frame done = top;
            stack.pop_back();
            if (stack.empty()) {
                break;  // the root stays open: its subtree is the whole tree
            }
            tree[done.copy].subtree_end = static_cast<NodeIndex>(tree.size());
            if (!done.reached_by_hit) {
                stack.back().next = done.next;
                stack.back().hit = done.hit;
            }
            continue;
        }

        // Copy the child; one with children (fresh ones, or hits, which
        // would follow at once) gets a frame.
        if (tree.size() >= RawStore::max_nodes) {
            return std::nullopt;
        }
        const RawNode& r = nodes[child];
        const auto index = static_cast<NodeIndex>(tree.size());
        const bool has_children = (child + 1 < n && nodes[child + 1].depth > r.depth) ||
                                  (child_hit < hit_count && hits[child_hit].parent == child);
        tree.push_back({r.start, r.end, has_children ? 0 : index + 1, r.rule});
        if (has_children) {
            stack.push_back({child, child + 1, child_hit, index, std::uint32_t{r.depth} + 1, reached_by_hit});
        }
    }
    return out;
}

}  // namespace velmora::parser
