// Start sets, the memo and the state of one parse: the memoized invocation
// of rules.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/large_memory.hpp"
#include "parser/cutoff.hpp"
#include "parser/raw_store.hpp"
#include "parser/rule_id.hpp"
#include "parser/source.hpp"

namespace velmora::parser {

class Context;
class FailureRecorder;

// One bit per rule identifier.
using RuleMask = std::uint64_t;
static_assert(rule_count <= 64);
constexpr RuleMask rule_bit(Rules rule) noexcept { return RuleMask{1} << static_cast<unsigned>(rule); }

// The bytes at which a rule can begin a match, and whether it can match
// empty (so also at the end of the text).
struct StartSet {
    std::array<std::uint64_t, 4> bytes{};
    bool can_be_empty = false;
};

// The start sets of all rules turned around by byte: for each byte value
// the rules that can begin there, and at index 256 the rules that can match
// at the end of the text. A probe is then one load.
class StartSets {
public:
    using ByByte = std::array<RuleMask, 257>;

    constexpr explicit StartSets(const std::array<StartSet, rule_count>& sets) {
        for (std::size_t b = 0; b < 256; ++b) {
            for (std::size_t rule = 0; rule < rule_count; ++rule) {
                if (((sets[rule].bytes[b >> 6U] >> (b & 63U)) & 1U) != 0) {
                    by_byte_[b] |= RuleMask{1} << rule;
                }
            }
        }
        for (std::size_t rule = 0; rule < rule_count; ++rule) {
            if (sets[rule].can_be_empty) {
                by_byte_[256] |= RuleMask{1} << rule;
            }
        }
    }

    const ByByte& by_byte() const noexcept { return by_byte_; }

private:
    ByByte by_byte_{};
};

// A rule body: runs with its own node as parent of the rules it invokes and
// returns its match, or (false, position) when it does not match.
using RuleBody = Match (*)(NodeIndex node, Context& context, const Source& source, Pos position);

// The memo, keyed by (rule, position). Found by position rather than by a
// general hash: one head per block of 16 text positions (node index + 1,
// 0 = none) and, per node, a link to the previous node started in the same
// block; a lookup compares rule and start along that chain. With the
// first-byte shortcuts a block holds about one entry on real texts, and at
// most 16 times the rule count on any text, so lookups stay bounded. The
// parse moves left to right, so lookups stay in cache. One head per position
// would cost 4 bytes per text byte, the largest array of a parse; the heads
// start as untouched zeroed memory, with no clearing pass.
class Cache {
public:
    Cache(Pos length, std::size_t node_capacity);

    // The bytes of the heads of a text of `length` bytes.
    static constexpr std::size_t head_bytes(Pos length) noexcept {
        return ((std::size_t{length} >> block_shift) + 1) * sizeof(NodeIndex);
    }

    // The node of the finished evaluation of `rule` at `position`, plus one;
    // 0 when there is none.
    NodeIndex find(const RawStore& store, Rules rule, Pos position) const {
        for (NodeIndex entry = heads_[position >> block_shift]; entry != 0; entry = links_[entry - 1]) {
            const RawNode& node = store.node(entry - 1);
            if (node.rule == rule && node.start == position) {
                return entry;
            }
        }
        return 0;
    }
    // Keeps the link array as long as the node store.
    void add_node() { links_.push_back(0); }
    // Bytes held, used or not.
    std::size_t reserved_bytes() const noexcept {
        return heads_.size() * sizeof(NodeIndex) + links_.reserved_bytes();
    }
    // Records a finished evaluation, whose node already holds its start; an
    // entry is never replaced, since each (rule, position) is evaluated at
    // most once.
    void insert(NodeIndex node, Pos position) {
        links_[node] = heads_[position >> block_shift];
        heads_[position >> block_shift] = node + 1;
    }
    // Drops the memo.
    void release();

private:
    static constexpr unsigned block_shift = 4;

    ZeroedArray<NodeIndex> heads_;
    GrowableArray<NodeIndex> links_;
};

// Nesting bound for rule invocations. Far above any real file (they nest a
// few dozen deep), but a number's exponent is itself an integer with an
// exponent, so «1e1e1e…» would otherwise nest as deep as the text is long.
// An invocation past the bound is a non-match and stops the parse (see
// `Context::stop`).
//
// Only invocations that the start sets admit count toward it, in both
// modes. Without shortcuts, an invocation outside its start set fails at its
// first byte, and so does everything it invokes there; with them, it never
// runs. Counting the admitted ones, below counted parents only, gives both
// modes the same sequence of counted invocations at the same depths, so the
// bound cuts the same texts in both.
inline constexpr std::uint32_t max_rule_depth = 2000;

// Native stack kept free below the last check: a rule body and the leaf
// matchers it calls, allocation (malloc, mremap), unwinding a C++
// exception (its first throw may also run the dynamic linker), and a signal
// handler's frame. Sanitizer frames are several times larger.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool address_sanitized = true;
#elif defined(__has_feature)
inline constexpr bool address_sanitized = __has_feature(address_sanitizer);
#else
inline constexpr bool address_sanitized = false;
#endif
inline constexpr std::size_t stack_margin = std::size_t{address_sanitized ? 64U : 32U} << 10;

// The state of one parse: the raw store, the memo, and whether and why the
// parse stopped.
class Context {
public:
    // With `start_sets`, an evaluation that cannot begin at its first byte
    // is answered as a non-match without node or memo entry: the pruned tree
    // stays the same, since pruning drops failed nodes anyway. Without them
    // the engine records every evaluation.
    explicit Context(const Source& source, const StartSets* start_sets = nullptr);
    // A run that records what failed at the farthest position it reached:
    // it skips and counts evaluations exactly as a run with the shortcuts,
    // but makes the first-byte test of rules it names in `evaluate_recorded`.
    Context(const Source& source, FailureRecorder& recorder);

    FailureRecorder* recorder() const noexcept { return recorder_; }
    // A literal or a gap that a rule body required did not match.
    void literal_failed(Pos position, std::string_view literal) {
        if (recorder_ != nullptr) [[unlikely]] {
            record_literal(position, literal);
        }
    }
    void gap_failed(Pos position) {
        if (recorder_ != nullptr) [[unlikely]] {
            record_gap(position);
        }
    }

    // Whether an evaluation of one of `rules` at `position` may do more than
    // fail at once: always without shortcuts, never once stopped.
    bool may_begin(RuleMask rules, const Source& source, Pos position) const noexcept {
        return ((*admitted_)[source.byte_or_end(position)] & rules) != 0;
    }
    // Ends the parse: every later invocation is a non-match.
    void stop(Cutoff cause) noexcept;
    bool stopped() const noexcept { return cutoff_ != Cutoff::none; }
    Cutoff cutoff() const noexcept { return cutoff_; }

    // The node of the finished evaluation of `rule` at `position`, plus one;
    // 0 when there is none.
    NodeIndex find_evaluation(Rules rule, Pos position) const { return cache_.find(store_, rule, position); }
    // A memo hit: attaches the finished `node` to `parent` once more and
    // gives its match.
    Match attach_again(NodeIndex parent, NodeIndex node) {
        expect(parent == running_, "rule invoked with a parent whose body is not running");
        const RawNode& cached = store_.node(node);
        store_.connect(node);
        return {cached.result, cached.end};
    }
    // A memo miss: checks the limits and adds the node whose body is about
    // to run; `no_node` when a limit stopped the parse.
    NodeIndex open_evaluation(Rules rule, NodeIndex parent, const Source& source, Pos position);
    // Records the outcome of the body of `node` in the node and the memo.
    void close_evaluation(NodeIndex node, NodeIndex parent, const Source& source, Pos position,
                          Match outcome);
    static constexpr NodeIndex no_node = 0;  // the root is never an evaluation

    const RawStore& store() const noexcept { return store_; }
    // Drops the memo and the store's unused room, once the parse has ended:
    // pruning needs no more than the store.
    void release_memo();
    // Bytes held by the store and the memo, used or not.
    std::size_t reserved_bytes() const noexcept { return store_.reserved_bytes() + cache_.reserved_bytes(); }
    // Puts the floor of the native stack at `floor`: a floor above every
    // frame stands for a stack that ran low, which no thread shows on demand.
    void set_stack_floor(std::uintptr_t floor) noexcept { stack_floor_ = floor; }

private:
    void record_literal(Pos position, std::string_view literal);
    void record_gap(Pos position);
    NodeIndex open_exact_evaluation(Rules rule, const Source& source, Pos position);
    NodeIndex add_evaluation(Rules rule, bool counts);

    RawStore store_;
    Cache cache_;
    // By byte (256: end of text), the rules `may_begin` lets through: the
    // start sets turned around, all rules without them, none once stopped.
    const StartSets::ByByte* admitted_;
    // Without shortcuts, the grammar's start sets by byte: which evaluations
    // count toward the depth bound. With them every evaluation that runs was
    // admitted, and counts (null): the depth is the number of open ones.
    const StartSets::ByByte* counted_;
    // The node whose body is running: the parent of every invocation.
    NodeIndex running_ = 0;
    // Without shortcuts, the number of evaluations that were open when the
    // outermost open uncounted one began; `all_counted` when none is open.
    // Uncounted evaluations only nest inside counted ones, so the open
    // counted evaluations are the open ones below that number.
    static constexpr std::size_t all_counted = ~std::size_t{0};
    std::size_t uncounted_from_ = all_counted;
    // An evaluation whose frame lies below this address stops the parse.
    std::uintptr_t stack_floor_;
    // Set when an invocation passed the depth bound, found the native stack
    // too low or found no 32-bit node index left. From then on every
    // invocation is a non-match without node or memo entry, and the driver
    // refuses the text: failing only the one invocation would let a cut-off
    // match stand, e.g. the rest of a too deep «1e1e1…» chain would pass as
    // a second enumerator named «e1e1…».
    Cutoff cutoff_ = Cutoff::none;
    FailureRecorder* recorder_ = nullptr;
};

// The least memory a parse of a text of `length` bytes takes before it
// matches anything: the memo's heads and the first room for nodes. Given
// `evaluations`, the number the parse is known to make at least, the room
// for that many nodes instead when it is more.
std::size_t least_parse_bytes(Pos length, std::size_t evaluations = 0);

// The memo miss of `invoke_rule`: creates the node, runs the body, records
// the outcome.
Match evaluate_rule(Rules rule, Context& context, NodeIndex parent, const Source& source, Pos position,
                    RuleBody body);

// What a recording run lets through to `evaluate_recorded` by byte: what
// the start sets admit, and every rule whose failure names something (the
// recorder makes the first-byte test for those itself).
const StartSets::ByByte& recorded_admissions();

// The memo miss of a recording run.
Match evaluate_recorded(FailureRecorder& recorder, Rules rule, Context& context, NodeIndex parent,
                        const Source& source, Pos position, RuleBody body);

// Evaluates `rule` at `position` at most once per parse. A memo hit attaches
// the cached node to `parent` and returns the cached match without running
// the body; a miss creates the node (pre-order index), runs the body, records
// the outcome in node and memo (failures too) and attaches the node.
// Inline, because most invocations end here: skipped or found in the memo.
inline Match invoke_rule(Rules rule, Context& context, NodeIndex parent, const Source& source, Pos position,
                         RuleBody body) {
    if (!context.may_begin(rule_bit(rule), source, position)) {
        return {false, position};
    }
    if (NodeIndex hit = context.find_evaluation(rule, position); hit != 0) {
        return context.attach_again(parent, hit - 1);
    }
    return evaluate_rule(rule, context, parent, source, position, body);
}

}  // namespace velmora::parser
