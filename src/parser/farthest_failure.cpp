/*
 * Reruns the grammar from position 0 with a recorder attached and turns its record into a failure
 * report. A cut, full acceptance and a partial match are told apart in that order.
 */
#include "parser/farthest_failure.hpp"

#include <limits>
#include <new>

#include "parser/rules.hpp"
#include "parser/var_name.hpp"

namespace velmora::parser {

std::optional<FarthestFailure> find_farthest_failure(std::string_view text) {
    if (text.size() > std::numeric_limits<Pos>::max()) {
        return std::nullopt;
    }
    try {
        Source source(text);
        FailureRecorder recorder(source);
        Context context(source, recorder);
        Match outcome = invoke_rule(Rules::Grammar, context, 0, source, 0, rule_body(Rules::Grammar));
        FarthestFailure failure;
        // Tested before the outcome, because a cut makes rules fail whatever the text holds, so
        // neither the match nor the expectations can be relied on.
        if (recorder.cut()) {
            failure.position = recorder.cut_position();
            failure.nested_too_deep = true;
            return failure;
        }
        if (outcome.matched && outcome.end == source.length()) {
            return std::nullopt;
        }
        // The declarations matched up to here; only the end of the text could
        // follow them.
        if (outcome.matched) {
            // Counts only if nothing failed further on: with a match ending at 50 and a failure at
            // 70, this entry is dropped.
            recorder.end_expected(outcome.end);
        }
        failure.position = recorder.farthest();
        failure.expected = recorder.expected();
        return failure;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace velmora::parser
