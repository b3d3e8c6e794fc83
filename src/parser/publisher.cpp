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

NodeIndex Publisher::open(Rules rule, Pos start, Pos end) {
    expect(nodes_.size() < std::numeric_limits<NodeIndex>::max(), "tree holds too many nodes");
    auto index = static_cast<NodeIndex>(nodes_.size());
    nodes_.push_back({start, end, 0, rule});
    open_.push_back(index);
    return index;
}

void Publisher::close() {
    expect(!open_.empty(), "close without an open node");
    nodes_[open_.back()].subtree_end = static_cast<NodeIndex>(nodes_.size());
    open_.pop_back();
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
