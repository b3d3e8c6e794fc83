#include "parser/var_name.hpp"

#include <utility>

#include "common/fault.hpp"
#include "common/native_stack.hpp"
#include "parser/rules.hpp"

namespace velmora::parser {

namespace {
// Every evaluation costs a node, failed ones included; about 0.64 per byte.
std::size_t raw_capacity(Pos length) {
    if (length <= 1) {
        return 16;
    }
    return static_cast<std::size_t>(std::uint64_t{length} * 41U / 64U);
}
}  // namespace

Cache::Cache(Pos length, std::size_t node_capacity)
    : heads_((std::size_t{length} >> block_shift) + 1) {
    links_.reserve(node_capacity);
    links_.push_back(0);  // the root is never a memo entry
}

void Cache::release() {
    heads_.reset();
    std::vector<NodeIndex>().swap(links_);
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
    : store(raw_capacity(source.length())),
      cache(source.length(), raw_capacity(source.length())),
      admitted(shortcuts != nullptr ? &shortcuts->by_byte() : &every_rule),
      counted(shortcuts != nullptr ? &shortcuts->by_byte() : &rule_start_sets().by_byte()),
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

[[gnu::noinline]] NodeIndex open_evaluation(Rules rule, Context& context, NodeIndex parent,
                                            const Source& source, Pos position) {
    expect(parent == context.running, "rule invoked with a parent whose body is not running");
    expect(position <= source.length(), "rule invoked past the end of the text");
    const bool counts = context.uncounted == 0 &&
                        ((*context.counted)[source.byte_or_end(position)] & rule_bit(rule)) != 0;
    if (counts && context.depth >= max_rule_depth) {
        context.stop(Cutoff::depth_bound);
        return no_node;
    }
    // Every evaluation, counted or not, checks the stack: the margin then
    // only has to cover what runs between two evaluations.
    if (reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < context.stack_floor) {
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
    if (counts) {
        ++context.depth;
    } else {
        ++context.uncounted;
    }
    return node;
}

[[gnu::noinline]] void close_evaluation(Context& context, NodeIndex node, NodeIndex parent,
                                        const Source& source, Pos position, Match outcome) {
    // Uncounted evaluations nest only inside counted ones, so the innermost
    // open evaluation is counted exactly when none uncounted is open.
    if (context.uncounted != 0) {
        --context.uncounted;
    } else {
        --context.depth;
    }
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
