#include "parser/var_name.hpp"

#include <algorithm>
#include <utility>

#include "common/fault.hpp"
#include "common/native_stack.hpp"
#include "parser/rules.hpp"

namespace velmora::parser {

namespace {
// Every evaluation costs a node, failed ones included. With the first-byte
// shortcuts real and generated texts take 0.02 to 0.08 nodes per byte, the
// exact engine about 0.55: the store starts at one per 16 bytes and grows
// with use.
std::size_t initial_node_capacity(Pos length) { return std::max<std::size_t>(64, length / 16); }
}  // namespace

std::size_t least_parse_bytes(Pos length) {
    return Cache::head_bytes(length) + initial_node_capacity(length) * (sizeof(RawNode) + sizeof(NodeIndex));
}

Cache::Cache(Pos length, std::size_t node_capacity)
    : heads_(head_bytes(length) / sizeof(NodeIndex)) {
    links_.reserve(node_capacity);
    links_.push_back(0);  // the root is never a memo entry
}

void Cache::release() {
    heads_.reset();
    links_ = GrowableArray<NodeIndex>();
}

namespace {
constexpr StartSets::ByByte filled_with(RuleMask rules) {
    StartSets::ByByte table{};
    table.fill(rules);
    return table;
}
constexpr StartSets::ByByte every_rule = filled_with(~RuleMask{0});
constexpr StartSets::ByByte no_rule = filled_with(0);
}  // namespace

Context::Context(const Source& source, const StartSets* shortcuts)
    : store(initial_node_capacity(source.length())),
      cache(source.length(), initial_node_capacity(source.length())),
      admitted(shortcuts != nullptr ? &shortcuts->by_byte() : &every_rule),
      counted(shortcuts != nullptr ? nullptr : &rule_start_sets().by_byte()),
      stack_floor(velmora::stack_floor(stack_margin)) {}

void Context::stop(Cutoff cause) noexcept {
    cutoff = cause;
    admitted = &no_rule;
}

namespace {
// The bookkeeping before and after a body runs, kept out of the frame that
// stays on the native stack while the body runs: the nesting reaches
// `max_rule_depth` such frames.
constexpr NodeIndex no_node = 0;  // the root is never an evaluation

// Checks the limits and adds the node. Every evaluation, counted or not,
// checks the stack: the margin then only has to cover what runs between two
// evaluations.
[[gnu::always_inline]] inline NodeIndex add_evaluation(Rules rule, Context& context, bool counts) {
    if (counts && context.store.open_count() >= max_rule_depth) {
        context.stop(Cutoff::depth_bound);
        return no_node;
    }
    if (stack_address() < context.stack_floor) {
        context.stop(Cutoff::stack_limit);
        return no_node;
    }
    if (!context.store.can_add_node()) {
        context.stop(Cutoff::node_limit);
        return no_node;
    }
    NodeIndex node = context.store.add_node(rule);
    context.cache.add_node();
    context.running = node;
    return node;
}

// Without shortcuts, only the evaluations the start sets admit, below
// counted ones, count toward the depth bound; all open counted evaluations
// then lie below the open uncounted ones, and their number is the depth.
[[gnu::noinline]] NodeIndex open_exact_evaluation(Rules rule, Context& context, const Source& source,
                                                  Pos position) {
    const std::size_t open = context.store.open_count();
    if (open <= context.uncounted_from) {
        context.uncounted_from = Context::all_counted;  // the uncounted one has ended
    }
    const bool counts = context.uncounted_from == Context::all_counted &&
                        ((*context.counted)[source.byte_or_end(position)] & rule_bit(rule)) != 0;
    NodeIndex node = add_evaluation(rule, context, counts);
    if (!counts && node != no_node && context.uncounted_from == Context::all_counted) {
        context.uncounted_from = open;
    }
    return node;
}

[[gnu::noinline]] NodeIndex open_evaluation(Rules rule, Context& context, NodeIndex parent,
                                            const Source& source, Pos position) {
    expect(parent == context.running, "rule invoked with a parent whose body is not running");
    expect(position <= source.length(), "rule invoked past the end of the text");
    if (context.counted != nullptr) {
        return open_exact_evaluation(rule, context, source, position);
    }
    return add_evaluation(rule, context, true);
}

[[gnu::noinline]] void close_evaluation(Context& context, NodeIndex node, NodeIndex parent,
                                        const Source& source, Pos position, Match outcome) {
    context.running = parent;
    expect(outcome.matched ? outcome.end >= position && outcome.end <= source.length()
                           : outcome.end == position,
           "rule body returned a span outside its reach");
    context.store.set_node(node, outcome.matched, position, outcome.end);
    context.cache.insert(node, position);
    context.store.connect(node);
}
}  // namespace

Match evaluate_rule(Rules rule, Context& context, NodeIndex parent, const Source& source,
                    Pos position, RuleBody body) {
    NodeIndex node = open_evaluation(rule, context, parent, source, position);
    if (node == no_node) {
        return {false, position};
    }
    Match outcome = body(node, context, source, position);
    close_evaluation(context, node, parent, source, position, outcome);
    return outcome;
}

}  // namespace velmora::parser
