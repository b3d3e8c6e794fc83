#include "parser/prune.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "parser/left_out.hpp"
#include "parser/tree_writer.hpp"

namespace velmora::parser {

namespace {

// A failed or empty match leaves nothing, and neither does a rule the tree
// leaves out.
bool is_kept(const RawNode& node) { return node.result && node.start != node.end && !is_left_out(node.rule); }

// Replays the parse in one forward pass over the raw nodes, taking each hit
// before the node whose index is its count. A node is copied at its depth in
// the pruned tree, which closes every open copy at that depth or deeper. A
// node not kept starts a skip of everything deeper up to its
// subtree's end, and of the hits whose parent lies in there. A hit on a kept
// node copies that node's range again, from the hits made after it began,
// as a nested replay.
class Replay {
public:
    explicit Replay(const RawStore& raw);

    // Copies every kept node; false when the pruned tree would need 2^32
    // nodes.
    bool run();
    Publisher take_tree() && { return std::move(tree_); }

private:
    static constexpr std::uint32_t no_skip = 0x10000;  // above any 16-bit depth

    // The replay of one range of raw nodes: the whole store, or the range of
    // a node that a hit attached again.
    struct Range {
        NodeIndex root;            // the node whose range is replayed (0: all)
        NodeIndex next;            // next node to look at
        std::size_t hit;           // next hit to look at
        std::uint32_t end_depth;   // the range ends at a node this shallow
        std::int64_t depth_shift;  // pruned depth minus raw depth
        std::uint32_t skip_depth;  // nodes deeper than this are left out
        NodeIndex skip_root;       // the left-out node that began the skip
    };

    // Whether the next hit of the range happened before its next node.
    bool hit_comes_first() const {
        return now_.hit < hits_.size() && hits_[now_.hit].at <= now_.next &&
               hits_[now_.hit].parent >= now_.root;
    }
    bool range_ended() const { return now_.next >= count_ || nodes_[now_.next].depth <= now_.end_depth; }
    bool take_hit();
    bool copy_nodes_before_next_hit();
    // Appends a copy at `depth`, closing every open copy at that depth or
    // deeper; false when the pruned tree is full.
    bool place(const RawNode& node, std::size_t depth);
    // Ends the open copies at `depth` and deeper.
    void close_from(std::size_t depth);
    std::size_t pruned_depth(NodeIndex node) const {
        return static_cast<std::size_t>(std::int64_t{nodes_[node].depth} + now_.depth_shift);
    }

    std::span<const RawNode> nodes_;
    std::span<const RawStore::Hit> hits_;
    NodeIndex count_;
    const RawStore& raw_;
    Publisher tree_;
    TreeWriter out_;
    Range now_{0, 1, 0, 0, 0, no_skip, 0};
    std::vector<Range> suspended_;
    // The open copy at each depth of the pruned tree, up to `open_depth_`.
    std::vector<NodeIndex> open_{0};
    std::size_t open_depth_ = 0;
};

// With the first-byte shortcuts most raw nodes are kept, so the raw count is
// the starting size; unused room of a large block is never touched.
Replay::Replay(const RawStore& raw)
    : nodes_(raw.nodes()),
      hits_(raw.hits()),
      count_(static_cast<NodeIndex>(nodes_.size())),
      raw_(raw),
      tree_(count_),
      out_(tree_) {}

bool Replay::run() {
    for (;;) {
        if (hit_comes_first()) {
            if (!take_hit()) {
                return false;
            }
        } else if (!range_ended()) {
            if (!copy_nodes_before_next_hit()) {
                return false;
            }
        } else if (!suspended_.empty()) {
            now_ = suspended_.back();
            suspended_.pop_back();
        } else {
            break;
        }
    }
    // The root stays open: its subtree is the whole tree.
    close_from(1);
    // The tree lives on through the model build: it keeps no unused room.
    tree_.shrink_to_fit();
    return true;
}

bool Replay::take_hit() {
    const RawStore::Hit& hit = hits_[now_.hit++];
    const bool parent_kept = now_.skip_depth == no_skip || hit.parent < now_.skip_root;
    const RawNode& target = nodes_[hit.target];
    if (!parent_kept || !is_kept(target)) {
        return true;
    }
    std::size_t depth = pruned_depth(hit.parent) + 1;
    if (!place(target, depth)) {
        return false;
    }
    suspended_.push_back(now_);
    now_ = {hit.target,
            hit.target + 1,
            raw_.first_hit_after(hit.target),
            target.depth,
            static_cast<std::int64_t>(depth) - std::int64_t{target.depth},
            no_skip,
            0};
    return true;
}

bool Replay::copy_nodes_before_next_hit() {
    const NodeIndex run_end = now_.hit < hits_.size() ? std::min(count_, hits_[now_.hit].at) : count_;
    for (; now_.next < run_end; ++now_.next) {
        const RawNode& node = nodes_[now_.next];
        if (node.depth <= now_.end_depth) {
            break;
        }
        if (node.depth > now_.skip_depth) {
            continue;
        }
        if (!is_kept(node)) {
            now_.skip_depth = node.depth;
            now_.skip_root = now_.next;
            continue;
        }
        now_.skip_depth = no_skip;
        if (!place(node, pruned_depth(now_.next))) {
            return false;
        }
    }
    return true;
}

// Inline: it runs once per kept node.
[[gnu::always_inline]] inline bool Replay::place(const RawNode& node, std::size_t depth) {
    if (out_.size() >= max_nodes) {
        return false;
    }
    close_from(depth);
    NodeIndex index = out_.open(node.rule, node.start, node.end);
    if (open_.size() <= depth) {
        open_.resize(depth + 1);
    }
    open_[depth] = index;
    open_depth_ = depth;
    return true;
}

[[gnu::always_inline]] inline void Replay::close_from(std::size_t depth) {
    for (; open_depth_ >= depth; --open_depth_) {
        out_.close(open_[open_depth_]);
    }
}

}  // namespace

std::optional<Publisher> prune(const RawStore& raw) {
    Replay replay(raw);
    if (!replay.run()) {
        return std::nullopt;
    }
    return std::move(replay).take_tree();
}

}  // namespace velmora::parser
