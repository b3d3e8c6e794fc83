// The engine below the grammar: memoized invocation on the raw store,
// pruning, and the limits that keep hostile input from crashing the process.
#include <gtest/gtest.h>
#include <pthread.h>
#include <ucontext.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "parse_test_support.hpp"
#include "test_data.hpp"
#include "parser/prune.hpp"
#include "parser/rules.hpp"
#include "parser/var_name.hpp"

namespace velmora::parser {
namespace {

using testing::capture_line;
using testing::FlatNode;
using testing::flatten;
using testing::Outcome;
using testing::parse_capturing;
using R = Rules;

// The raw store of one parse, memo released.
struct RawParse {
    Source source;
    Context context;
    Match outcome;

    explicit RawParse(std::string_view text) : source(text), context(source), outcome{} {
        outcome = invoke_rule(R::Grammar, context, 0, source, 0, rule_body(R::Grammar));
        finish();
    }
    RawParse(std::string_view text, bool) : source(text), context(source), outcome{} {}

    void finish() {
        EXPECT_EQ(context.store().open_count(), 0U);
        context.release_memo();
    }
    const RawStore& store() const { return context.store(); }
    std::vector<NodeIndex> children(NodeIndex node) const { return store().children(node); }
    // Every parent of every node, once per attachment.
    std::multimap<NodeIndex, NodeIndex> parents() const {
        std::multimap<NodeIndex, NodeIndex> found;
        for (NodeIndex i = 0; i < store().size(); ++i) {
            for (NodeIndex child : children(i)) {
                found.emplace(child, i);
            }
        }
        return found;
    }
};

// ---- memoized invocation, with hand-made bodies ----

int leaf_runs = 0;

Match leaf_x(NodeIndex, Context&, const Source& source, Pos position) {
    ++leaf_runs;
    return source.match_byte(position, 'x');
}

Match calls_leaf(NodeIndex node, Context& context, const Source& source, Pos position) {
    return invoke_rule(R::digits, context, node, source, position, leaf_x);
}

TEST(Memo, RuleRunsOncePerPositionAndNodeJoinsEveryParent) {
    for (bool leaf_matches : {true, false}) {
        SCOPED_TRACE(leaf_matches ? "cached success" : "cached failure");
        leaf_runs = 0;
        RawParse raw(leaf_matches ? "x" : "y", true);
        Match first = invoke_rule(R::number, raw.context, 0, raw.source, 0, calls_leaf);
        Match second = invoke_rule(R::integer, raw.context, 0, raw.source, 0, calls_leaf);
        raw.finish();

        EXPECT_EQ(leaf_runs, 1);
        EXPECT_EQ(first.matched, leaf_matches);
        EXPECT_EQ(second.matched, leaf_matches);
        EXPECT_EQ(second.end, first.end);
        // Pre-order numbering: number 1, its digits 2, integer 3 (no new leaf).
        ASSERT_EQ(raw.store().size(), 4U);
        EXPECT_EQ(raw.store().node(2).rule, R::digits);
        EXPECT_EQ(raw.store().node(2).result, leaf_matches);
        EXPECT_EQ(raw.children(1), std::vector<NodeIndex>{2});
        EXPECT_EQ(raw.children(3), std::vector<NodeIndex>{2});
        EXPECT_EQ(raw.children(0), (std::vector<NodeIndex>{1, 3}));
        if (!leaf_matches) {
            EXPECT_EQ(raw.store().node(2).start, raw.store().node(2).end);
        }
    }
}

TEST(Memo, SharedBodyKeepsSeparateKeysAndNodes) {
    RawParse raw("abc", true);
    Match name = invoke_rule(R::variable_name, raw.context, 0, raw.source, 0, rule_body(R::variable_name));
    Match dec = invoke_rule(R::type_dec, raw.context, 0, raw.source, 0, rule_body(R::type_dec));
    Match again = invoke_rule(R::variable_name, raw.context, 0, raw.source, 0, rule_body(R::variable_name));
    raw.finish();
    EXPECT_EQ(rule_body(R::variable_name), rule_body(R::type_dec));
    EXPECT_EQ(name.end, 3U);
    EXPECT_EQ(dec.end, 3U);
    EXPECT_EQ(again.end, 3U);
    ASSERT_EQ(raw.store().size(), 3U) << "two evaluations, the third call is a hit";
    EXPECT_EQ(raw.store().node(1).rule, R::variable_name);
    EXPECT_EQ(raw.store().node(2).rule, R::type_dec);
    EXPECT_EQ(raw.children(0), (std::vector<NodeIndex>{1, 2, 1}));
}

TEST(Memo, GrammarEvaluatesEachRuleOncePerPosition) {
    const std::string text =
        "package a.b // c\n"
        "<** @description: demo **>\n"
        "interface I {\n"
        "  attribute UInt8 level\n"
        "  enumeration E { A = - /* x */ 1.5e3, B }\n"
        "  method m { in { UInt8[] v } out { /* none */ } }\n"
        "}\n";
    RawParse raw(text);
    ASSERT_TRUE(raw.outcome.matched);
    ASSERT_EQ(raw.outcome.end, text.size());

    std::set<std::pair<Rules, Pos>> seen;
    for (NodeIndex i = 1; i < raw.store().size(); ++i) {
        const RawNode& n = raw.store().node(i);
        EXPECT_TRUE(seen.emplace(n.rule, n.start).second)
            << rule_name(n.rule) << " evaluated twice at " << n.start;
        if (!n.result) {
            EXPECT_EQ(n.start, n.end) << rule_name(n.rule) << " failed with a non-empty span";
        }
    }

    // The failed annotation probe in front of the attribute is evaluated by
    // `method` and then reached through the memo by every later alternative.
    Pos attribute_at = static_cast<Pos>(text.find("attribute"));
    auto parents = raw.parents();
    std::vector<Rules> probers;
    for (NodeIndex i = 1; i < raw.store().size(); ++i) {
        const RawNode& n = raw.store().node(i);
        if (n.rule == R::annotation_block && n.start == attribute_at) {
            EXPECT_FALSE(n.result);
            auto [first, last] = parents.equal_range(i);
            for (auto it = first; it != last; ++it) {
                probers.push_back(raw.store().node(it->second).rule);
            }
        }
    }
    EXPECT_EQ(probers, (std::vector<Rules>{R::method, R::typedef_, R::structure, R::attribute}));
}

// ---- pruning, on a hand-built raw graph ----

TEST(Prune, DropsFailedAndEmptyAndLeftOutAndCopiesSharedNodes) {
    RawStore raw(8);
    NodeIndex grammar = raw.add_node(R::Grammar);
    {
        NodeIndex name = raw.add_node(R::variable_name);
        raw.set_node(name, true, 0, 2);
        raw.connect(name);

        // A success under a failed node goes with it...
        NodeIndex package = raw.add_node(R::package);
        NodeIndex type_ref = raw.add_node(R::type_ref);
        raw.set_node(type_ref, true, 2, 4);
        raw.connect(type_ref);
        raw.set_node(package, false, 2, 2);
        raw.connect(package);

        // ...and so does one under an empty success...
        NodeIndex sign = raw.add_node(R::sign);
        NodeIndex digits = raw.add_node(R::digits);
        raw.set_node(digits, true, 4, 5);
        raw.connect(digits);
        raw.set_node(sign, true, 4, 4);
        raw.connect(sign);

        // ...and one under a rule the tree leaves out, reached again too.
        NodeIndex integer = raw.add_node(R::integer);
        NodeIndex integer_digits = raw.add_node(R::digits);
        raw.set_node(integer_digits, true, 5, 6);
        raw.connect(integer_digits);
        raw.set_node(integer, true, 5, 6);
        raw.connect(integer);

        // A kept parent that reaches the name twice, the type_ref and the
        // integer once each.
        NodeIndex interface = raw.add_node(R::interface);
        raw.connect(name);
        raw.connect(name);
        raw.connect(integer);
        raw.connect(type_ref);
        raw.set_node(interface, true, 0, 10);
        raw.connect(interface);
    }
    raw.set_node(grammar, true, 0, 10);
    raw.connect(grammar);
    ASSERT_EQ(raw.open_count(), 0U);

    auto tree = prune(raw);
    ASSERT_TRUE(tree.has_value());
    std::vector<FlatNode> expected = {
        {0, R::Grammar, 0, 0, 0},    {1, R::Grammar, 0, 10, 0},      {2, R::variable_name, 0, 2, 1},
        {3, R::interface, 0, 10, 1}, {4, R::variable_name, 0, 2, 3}, {5, R::variable_name, 0, 2, 3},
        {6, R::type_ref, 2, 4, 3},
    };
    EXPECT_EQ(flatten(*tree), expected);
}

TEST(Prune, FailedOnlyChildLeavesTheRoot) {
    RawStore raw(4);
    NodeIndex grammar = raw.add_node(R::Grammar);
    raw.set_node(grammar, false, 0, 0);
    raw.connect(grammar);
    ASSERT_EQ(raw.open_count(), 0U);
    auto tree = prune(raw);
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(tree->size(), 1U);
}

// ---- limits ----

Match left_recursive(NodeIndex node, Context& context, const Source& source, Pos position) {
    return invoke_rule(R::number, context, node, source, position, left_recursive);
}

TEST(Limits, DepthBoundStopsRunawayNesting) {
    RawParse raw("1", true);
    Match m = invoke_rule(R::number, raw.context, 0, raw.source, 0, left_recursive);
    EXPECT_FALSE(m.matched);
    EXPECT_EQ(raw.context.cutoff(), Cutoff::depth_bound);
    EXPECT_EQ(raw.store().open_count(), 0U);
    // One node per level below the bound; the cut invocation made none.
    EXPECT_EQ(raw.store().size(), std::size_t{max_rule_depth} + 1);
}

// Far from the bottom of the stack, a floor above every frame stands for a
// stack that ran low: the parse stops as at the depth bound, told apart.
TEST(Limits, LowStackStopsTheParseAndIsToldApartFromTheDepthBound) {
    RawParse raw("1", true);
    raw.context.set_stack_floor(std::numeric_limits<std::uintptr_t>::max());
    Match m = invoke_rule(R::number, raw.context, 0, raw.source, 0, left_recursive);
    EXPECT_FALSE(m.matched);
    EXPECT_EQ(raw.context.cutoff(), Cutoff::stack_limit);
    EXPECT_EQ(raw.store().size(), 1U) << "the first evaluation is already refused";
}

std::string enumeration_with_value(const std::string& value) {
    return "package a\ninterface I {\nenumeration E { A = " + value + " }\n}\n";
}

std::string exponent_chain(std::size_t exponents) {
    std::string chain = "1";
    chain.reserve(1 + 2 * exponents);
    for (std::size_t i = 0; i < exponents; ++i) {
        chain += "e1";
    }
    return chain;
}

TEST(Limits, DeepButBoundedExponentChainParses) {
    auto outcome = parse_capturing(enumeration_with_value(exponent_chain(300)));
    ASSERT_TRUE(outcome.tree.has_value()) << outcome.printed;
    auto rows = flatten(*outcome.tree);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const FlatNode& r) { return r.rule == R::enum_value; }),
              1);
    // The number spans the whole chain (its parts are left out of the tree).
    auto number =
        std::find_if(rows.begin(), rows.end(), [](const FlatNode& r) { return r.rule == R::number; });
    ASSERT_NE(number, rows.end());
    EXPECT_EQ(number->end - number->start, exponent_chain(300).size());
}

TEST(Limits, MegabyteExponentChainIsRefusedWithoutCrash) {
    // Cut at the bound, the rest «e1e1…» would read as a second enumerator;
    // the parse stops instead and reports the interface's start.
    auto outcome = parse_capturing(enumeration_with_value(exponent_chain(512 * 1024)));
    EXPECT_FALSE(outcome.tree.has_value());
    EXPECT_EQ(outcome.printed, "Failed with : (true, 10)\n");
}

// A thread of 128 KiB holds a few hundred levels: a chain of 5,000
// exponents stops at the stack's limit, long before the depth bound, and is
// refused with the same line.
TEST(Limits, SmallThreadStackRefusesDeepNestingWithoutCrash) {
    struct Run {
        std::string text = enumeration_with_value(exponent_chain(5000));
        Parsed parsed;
        Outcome printed;
    } run;
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 128 * 1024), 0);
    pthread_t thread;
    auto body = [](void* data) -> void* {
        auto* r = static_cast<Run*>(data);
        r->parsed = parse_with_cutoff(r->text, FailureSink{capture_line, &r->printed});
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, body, &run), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_FALSE(run.parsed.tree.has_value());
    EXPECT_EQ(run.parsed.cutoff, Cutoff::stack_limit);
    EXPECT_EQ(run.printed.printed, "Failed with : (true, 10)\n");
}

// Coroutine libraries run code on stacks of their own, outside the bounds
// the thread library knows: the floor is then guessed below the caller, so
// ordinary texts still parse and deep ones still stop.
struct ForeignStackRun {
    std::vector<std::string> texts;
    std::vector<Parsed> parsed;
    ucontext_t caller{};
    ucontext_t callee{};
};
ForeignStackRun* foreign_run = nullptr;

void parse_on_foreign_stack() {
    for (const std::string& text : foreign_run->texts) {
        foreign_run->parsed.push_back(parse_with_cutoff(text, FailureSink{[](void*, std::string_view) {},
                                                                          nullptr}));
    }
}

TEST(Limits, ParseOnAStackTheThreadDoesNotKnow) {
    ForeignStackRun run;
    run.texts = {enumeration_with_value("12"), enumeration_with_value(exponent_chain(5000))};
    std::vector<char> stack(256 * 1024);
    ASSERT_EQ(getcontext(&run.callee), 0);
    run.callee.uc_stack.ss_sp = stack.data();
    run.callee.uc_stack.ss_size = stack.size();
    run.callee.uc_link = &run.caller;
    makecontext(&run.callee, parse_on_foreign_stack, 0);
    foreign_run = &run;
    ASSERT_EQ(swapcontext(&run.caller, &run.callee), 0);
    ASSERT_EQ(run.parsed.size(), 2U);
    EXPECT_TRUE(run.parsed[0].tree.has_value());
    EXPECT_FALSE(run.parsed[1].tree.has_value());
    EXPECT_EQ(run.parsed[1].cutoff, Cutoff::stack_limit);
}

TEST(Limits, TenMegabyteGeneratedFileParses) {
    std::string text = test_data::generate("10M", 1);
    ASSERT_EQ(text.size(), 10U * 1024 * 1024);
    auto outcome = parse_capturing(text);
    ASSERT_TRUE(outcome.tree.has_value()) << outcome.printed;
    auto grammar = outcome.tree->get_node(1);
    EXPECT_EQ(grammar.rule, R::Grammar);
    EXPECT_EQ(grammar.end, text.size());
}

}  // namespace
}  // namespace velmora::parser
