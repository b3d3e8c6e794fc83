#include "parser/farthest_failure.hpp"

#include <limits>
#include <new>

#include "common/own_stack.hpp"
#include "parser/rules.hpp"
#include "parser/var_name.hpp"

namespace velmora::parser {

namespace {

struct Recorded {
    std::optional<FarthestFailure> failure;
    // What cut the run short, if anything.
    Cutoff cutoff = Cutoff::none;
};

Recorded record(std::string_view text) {
    try {
        Source source(text);
        FailureRecorder recorder(source);
        Context context(source, recorder);
        Match outcome = invoke_rule(Rules::Grammar, context, 0, source, 0, rule_body(Rules::Grammar));
        Recorded recorded{FarthestFailure{}, context.cutoff()};
        FarthestFailure& failure = *recorded.failure;
        if (recorder.cut()) {
            failure.position = recorder.cut_position();
            failure.nested_too_deep = true;
            return recorded;
        }
        if (outcome.matched && outcome.end == source.length()) {
            return {};
        }
        // The declarations matched up to here; only the end of the text could
        // follow them.
        if (outcome.matched) {
            recorder.end_expected(outcome.end);
        }
        failure.position = recorder.farthest();
        failure.expected = recorder.expected();
        return recorded;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace

std::optional<FarthestFailure> find_farthest_failure(std::string_view text, const Parsed& refused) {
    if (text.size() > std::numeric_limits<Pos>::max()) {
        return std::nullopt;
    }
    Recorded recorded = record(text);
    // Cut by a stack that the refusing run had enough of: once more where
    // the stack is large. A refusing run that its own stack cut stays
    // explained by that stack.
    if (recorded.cutoff == Cutoff::stack_limit && refused.cutoff != Cutoff::stack_limit) {
        auto again = [&] { recorded = record(text); };
        run_on_own_stack(recording_stack_bytes, again);
    }
    if (recorded.failure && recorded.failure->nested_too_deep && refused.cutoff == Cutoff::none) {
        // The refusing run read every level: "nested too deeply" would be a
        // false cause. Its line gives where the declarations stopped.
        return FarthestFailure{refused.outcome.end, {}, false};
    }
    return recorded.failure;
}

}  // namespace velmora::parser
