#include "parser/var_name.hpp"

#include <algorithm>
#include <utility>

#include "common/fault.hpp"
#include "common/native_stack.hpp"
#include "parser/failure_recorder.hpp"
#include "parser/rules.hpp"

namespace velmora::parser {

namespace {
// Every evaluation costs a node, failed ones included. With the first-byte
// shortcuts real and generated texts take 0.02 to 0.08 nodes per byte, the
// exact engine about 0.55: the store starts at one per 16 bytes and grows
// with use.
std::size_t initial_node_capacity(Pos length) { return std::max<std::size_t>(64, length / 16); }
}  // namespace

std::size_t least_parse_bytes(Pos length, std::size_t evaluations) {
    return Cache::head_bytes(length) +
           std::max(initial_node_capacity(length), evaluations) * (sizeof(RawNode) + sizeof(NodeIndex));
}

Cache::Cache(Pos length, std::size_t node_capacity) : heads_(head_bytes(length) / sizeof(NodeIndex)) {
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
    : store_(initial_node_capacity(source.length())),
      cache_(source.length(), initial_node_capacity(source.length())),
      admitted_(shortcuts != nullptr ? &shortcuts->by_byte() : &every_rule),
      counted_(shortcuts != nullptr ? nullptr : &rule_start_sets().by_byte()),
      stack_floor_(velmora::stack_floor(stack_margin)) {}

Context::Context(const Source& source, FailureRecorder& recorder)
    : store_(initial_node_capacity(source.length())),
      cache_(source.length(), initial_node_capacity(source.length())),
      admitted_(&recorded_admissions()),
      counted_(nullptr),
      stack_floor_(velmora::stack_floor(stack_margin)),
      recorder_(&recorder) {}

void Context::record_literal(Pos position, std::string_view literal) {
    recorder_->literal_failed(position, literal);
}

void Context::record_gap(Pos position) { recorder_->gap_failed(position); }

void Context::stop(Cutoff cause) noexcept {
    cutoff_ = cause;
    admitted_ = &no_rule;
}

void Context::release_memo() {
    cache_.release();
    store_.shrink_to_fit();
}

// The bookkeeping before and after a body runs, kept out of the frame that
// stays on the native stack while the body runs: the nesting reaches
// `max_rule_depth` such frames.

// Checks the limits and adds the node. Every evaluation, counted or not,
// checks the stack: the margin then only has to cover what runs between two
// evaluations.
[[gnu::always_inline]] inline NodeIndex Context::add_evaluation(Rules rule, bool counts) {
    if (counts && store_.open_count() >= max_rule_depth) {
        stop(Cutoff::depth_bound);
        return no_node;
    }
    if (stack_address() < stack_floor_) {
        stop(Cutoff::stack_limit);
        return no_node;
    }
    if (!store_.can_add_node()) {
        stop(Cutoff::node_limit);
        return no_node;
    }
    NodeIndex node = store_.add_node(rule);
    cache_.add_node();
    running_ = node;
    return node;
}

// Without shortcuts, only the evaluations the start sets admit, below
// counted ones, count toward the depth bound; all open counted evaluations
// then lie below the open uncounted ones, and their number is the depth.
[[gnu::noinline]] NodeIndex Context::open_exact_evaluation(Rules rule, const Source& source, Pos position) {
    const std::size_t open = store_.open_count();
    if (open <= uncounted_from_) {
        uncounted_from_ = all_counted;  // the uncounted one has ended
    }
    const bool counts =
        uncounted_from_ == all_counted && ((*counted_)[source.byte_or_end(position)] & rule_bit(rule)) != 0;
    NodeIndex node = add_evaluation(rule, counts);
    if (!counts && node != no_node && uncounted_from_ == all_counted) {
        uncounted_from_ = open;
    }
    return node;
}

[[gnu::noinline]] NodeIndex Context::open_evaluation(Rules rule, NodeIndex parent, const Source& source,
                                                     Pos position) {
    expect(parent == running_, "rule invoked with a parent whose body is not running");
    expect(position <= source.length(), "rule invoked past the end of the text");
    if (counted_ != nullptr) {
        return open_exact_evaluation(rule, source, position);
    }
    return add_evaluation(rule, true);
}

[[gnu::noinline]] void Context::close_evaluation(NodeIndex node, NodeIndex parent, const Source& source,
                                                 Pos position, Match outcome) {
    running_ = parent;
    expect(outcome.matched ? outcome.end >= position && outcome.end <= source.length()
                           : outcome.end == position,
           "rule body returned a span outside its reach");
    store_.set_node(node, outcome.matched, position, outcome.end);
    cache_.insert(node, position);
    store_.connect(node);
}

Match evaluate_rule(Rules rule, Context& context, NodeIndex parent, const Source& source, Pos position,
                    RuleBody body) {
    if (FailureRecorder* recorder = context.recorder(); recorder != nullptr) [[unlikely]] {
        return evaluate_recorded(*recorder, rule, context, parent, source, position, body);
    }
    NodeIndex node = context.open_evaluation(rule, parent, source, position);
    if (node == Context::no_node) {
        return {false, position};
    }
    Match outcome = body(node, context, source, position);
    context.close_evaluation(node, parent, source, position, outcome);
    return outcome;
}

}  // namespace velmora::parser
