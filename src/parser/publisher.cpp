#include "parser/publisher.hpp"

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
    nodes_.push_back({0, 0, Rules::Grammar, true});
}

void RawStore::end_children(NodeIndex owner, std::size_t base) {
    expect(base <= pending_.size(), "children block begins past the pending stack");
    std::size_t count = pending_.size() - base;
    if (count == 0) {
        return;
    }
    // A block never holds more children than there are nodes, so its count fits.
    edges_.push_back(owner);
    edges_.push_back(static_cast<NodeIndex>(count));
    edges_.insert(edges_.end(), pending_.begin() + static_cast<std::ptrdiff_t>(base),
                  pending_.end());
    pending_.resize(base);
}

bool RawStore::index_blocks(std::vector<NodeIndex>& index) const {
    if (edges_.size() >= max_nodes) {
        return false;
    }
    index.assign(nodes_.size(), 0);
    std::size_t at = 0;
    while (at < edges_.size()) {
        NodeIndex owner = edges_[at];
        expect(owner < nodes_.size() && index[owner] == 0, "malformed children block");
        index[owner] = static_cast<NodeIndex>(at + 1);
        at += 2 + std::size_t{edges_[at + 1]};
    }
    expect(at == edges_.size(), "children block runs past the edge array");
    return true;
}

std::span<const NodeIndex> RawStore::children(std::span<const NodeIndex> block_index,
                                              NodeIndex node) const {
    expect(node < block_index.size(), "node index outside the raw store");
    NodeIndex block = block_index[node];
    if (block == 0) {
        return {};
    }
    std::size_t first = std::size_t{block} + 1;
    return std::span<const NodeIndex>(edges_).subspan(first, edges_[block]);
}

std::optional<Publisher> prune(const RawStore& raw, std::span<const NodeIndex> block_index) {
    std::size_t n = raw.size();
    // With the first-byte shortcuts most raw nodes are kept, so the raw count
    // is the starting size; unused room of a large block is never touched.
    Publisher out(n);
    std::span<const NodeIndex> edges = raw.edges();

    // Explicit stack of child ranges still to copy; every frame above the
    // first belongs to a node opened in `out`.
    struct Frame {
        std::size_t next;
        std::size_t end;
    };
    std::vector<Frame> stack;
    auto push_children = [&](NodeIndex node) {
        expect(node < block_index.size(), "node index outside the raw store");
        std::size_t block = block_index[node];
        if (block == 0) {
            stack.push_back({0, 0});
        } else {
            stack.push_back({block + 1, block + 1 + edges[block]});
        }
    };
    push_children(0);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.end) {
            stack.pop_back();
            if (!stack.empty()) {
                out.close();
            }
            continue;
        }
        NodeIndex child = edges[top.next++];
        const RawNode& node = raw.node(child);
        if (!node.result || node.start == node.end) {
            continue;
        }
        if (out.size() >= RawStore::max_nodes) {
            return std::nullopt;
        }
        out.open(node.rule, node.start, node.end);
        push_children(child);
    }
    return out;
}

}  // namespace velmora::parser
