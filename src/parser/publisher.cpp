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

    // Replays the parse: a frame per raw node being copied, reading its fresh
    // children in node order and its hits in hit order. A hit on a kept node
    // copies that node's range again, from the hits made after it began.
    struct Frame {
        NodeIndex node;
        NodeIndex next;    // next raw node to look at
        std::size_t hit;   // next hit to look at
        bool copy;         // reached through a hit: its cursors are its own
    };
    std::vector<Frame> stack;
    stack.push_back({0, 1, 0, false});
    for (;;) {
        Frame& top = stack.back();
        const std::uint32_t child_depth = std::uint32_t{nodes[top.node].depth} + 1;
        const bool fresh = top.next < n && nodes[top.next].depth == child_depth;
        if (top.hit < hits.size() && hits[top.hit].parent == top.node &&
            (!fresh || hits[top.hit].at <= top.next)) {
            NodeIndex target = hits[top.hit++].target;
            const RawNode& node = nodes[target];
            if (is_kept(node)) {
                if (out.size() >= RawStore::max_nodes) {
                    return std::nullopt;
                }
                out.open(node.rule, node.start, node.end);
                stack.push_back({target, target + 1, first_hit_after(hits, target), true});
            }
            continue;
        }
        if (fresh) {
            NodeIndex child = top.next;
            const RawNode& node = nodes[child];
            if (is_kept(node)) {
                if (out.size() >= RawStore::max_nodes) {
                    return std::nullopt;
                }
                out.open(node.rule, node.start, node.end);
                std::size_t hit = top.hit;
                stack.push_back({child, child + 1, hit, false});
                continue;
            }
            // Left out with everything below it, and the hits made inside.
            NodeIndex after = child + 1;
            while (after < n && nodes[after].depth > child_depth) {
                ++after;
            }
            while (top.hit < hits.size() && hits[top.hit].parent >= child && hits[top.hit].parent < after) {
                ++top.hit;
            }
            top.next = after;
            continue;
        }
        Frame done = top;
        stack.pop_back();
        if (stack.empty()) {
            break;
        }
        out.close();
        if (!done.copy) {
            stack.back().next = done.next;
            stack.back().hit = done.hit;
        }
    }
    return out;
}

}  // namespace velmora::parser
