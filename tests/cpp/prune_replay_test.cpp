// Pruning replays the raw store (nodes in pre-order with depths, memo hits in
// the order they happened); checked against a plain recursive copy over the
// children lists on random graphs shaped like parses.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/fault.hpp"
#include "parse_test_support.hpp"
#include "parser/left_out.hpp"
#include "parser/prune.hpp"
#include "parser/publisher.hpp"
#include "parser/raw_store.hpp"

namespace velmora::parser {
namespace {

using testing::flatten;

// The pruned tree by the definition: a kept node is copied under its parent,
// then each of its children in order; a failed or empty node, or one of a
// rule left out, is not copied, nor is anything under it.
Publisher copy_recursively(const RawStore& raw) {
    Publisher tree(raw.size());
    std::function<void(NodeIndex)> copy = [&](NodeIndex index) {
        const RawNode& node = raw.node(index);
        if (!node.result || node.start == node.end || is_left_out(node.rule)) {
            return;
        }
        tree.open(node.rule, node.start, node.end);
        for (NodeIndex child : raw.children(index)) {
            copy(child);
        }
        tree.close();
    };
    for (NodeIndex child : raw.children(0)) {
        copy(child);
    }
    return tree;
}

// Evaluations nest at random; every finished node may be attached again
// later (a memo hit) under whichever node is running, also after its last
// own child and at the top level. Some fail, some succeed empty.
RawStore random_parse(std::mt19937& random) {
    auto chance = [&](double p) { return std::bernoulli_distribution(p)(random); };
    auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    RawStore raw(16);
    std::vector<NodeIndex> finished;
    std::function<void(int)> evaluate = [&](int depth) {
        NodeIndex node = raw.add_node(static_cast<Rules>(below(rule_count)));
        std::size_t steps = depth < 6 ? below(5) : 0;
        for (std::size_t i = 0; i < steps; ++i) {
            if (!finished.empty() && chance(0.3)) {
                raw.connect(finished[below(finished.size())]);
            } else {
                evaluate(depth + 1);
            }
        }
        bool result = chance(0.8);
        auto start = static_cast<Pos>(below(100));
        Pos end = result && chance(0.9) ? start + 1 + static_cast<Pos>(below(10)) : start;
        raw.set_node(node, result, start, end);
        raw.connect(node);
        finished.push_back(node);
    };
    std::size_t top = 1 + below(3);
    for (std::size_t i = 0; i < top; ++i) {
        if (!finished.empty() && chance(0.3)) {
            raw.connect(finished[below(finished.size())]);
        } else {
            evaluate(1);
        }
    }
    expect(raw.open_count() == 0, "an evaluation was left open");
    return raw;
}

TEST(PruneReplay, MatchesRecursiveCopyOnRandomParses) {
    std::mt19937 random(20261216);
    std::size_t hits = 0;
    for (int round = 0; round < 2000; ++round) {
        RawStore raw = random_parse(random);
        hits += raw.hits().size();
        auto pruned = prune(raw);
        ASSERT_TRUE(pruned.has_value());
        ASSERT_EQ(flatten(*pruned), flatten(copy_recursively(raw))) << "round " << round;
    }
    EXPECT_GT(hits, 1000U) << "the graphs must exercise memo hits";
}

// A hit on a node still running would replay its range into itself without
// end; the memo never holds one, and the store refuses it as a fault.
TEST(PruneReplay, HitOnARunningNodeIsAFault) {
    RawStore raw(4);
    NodeIndex outer = raw.add_node(Rules::interface);
    raw.add_node(Rules::method);
    EXPECT_THROW(raw.connect(outer), Fault);
}

}  // namespace
}  // namespace velmora::parser
