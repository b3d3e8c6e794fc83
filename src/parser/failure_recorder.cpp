/*
 * Keeps the list of what was expected at the farthest position where a recorded run failed. Each
 * rule evaluation takes a mark, runs its body, and on failure hands the mark back, so that
 * low-level entries made at the rule's start can be swapped for one description of the rule.
 * Failures further on survive that swap, and nearer ones are dropped. The admission table built
 * here lets described rules through at any byte, so that their failures can be recorded too.
 */
#include "parser/failure_recorder.hpp"

#include <algorithm>

#include "parser/rules.hpp"
#include "parser/scan.hpp"
#include "parser/var_name.hpp"

namespace velmora::parser {

namespace {

constexpr Expectation keyword(std::string_view text) { return {text, true}; }
constexpr Expectation named(std::string_view text) { return {text, false}; }
// The empty text is the marker: both users of the descriptions test for it and then leave the rule
// out.
constexpr Expectation silent{{}, false};

// What a rule that fails where it begins stands for, in the grammar's words.
// Optional decoration (annotation blocks, comments, exponents) says nothing:
// naming it at every place it may stand would bury what is missing.
constexpr Expectation description(Rules rule) {
    switch (rule) {
    case Rules::Grammar: return keyword("package");
    case Rules::annotation: return keyword("@");
    case Rules::annotation_block: return silent;
    case Rules::annotation_content: return silent;
    case Rules::annotation_name: return named("an annotation name");
    case Rules::array: return keyword("[");
    case Rules::attribute: return keyword("attribute");
    case Rules::binary: return named("a number");
    case Rules::close_bracket: return keyword("}");
    case Rules::comment: return silent;
    case Rules::digits: return named("a digit");
    case Rules::enum_value: return named("a name");
    case Rules::enumeration: return keyword("enumeration");
    case Rules::exponent: return silent;
    case Rules::file_path: return named("a quoted path");
    case Rules::float_: return named("a number");
    case Rules::fraction: return keyword(".");
    case Rules::hex: return named("a number");
    case Rules::import_model: return keyword("import");
    case Rules::import_namespace: return keyword("import");
    case Rules::input_params: return keyword("in");
    case Rules::integer: return named("a number");
    case Rules::interface: return keyword("interface");
    case Rules::major: return keyword("major");
    case Rules::method: return keyword("method");
    case Rules::minor: return keyword("minor");
    case Rules::multiline_comment: return silent;
    case Rules::number: return named("a number");
    case Rules::open_bracket: return keyword("{");
    case Rules::output_params: return keyword("out");
    case Rules::package: return keyword("package");
    case Rules::sign: return silent;
    case Rules::structure: return keyword("struct");
    case Rules::type_collection: return keyword("typeCollection");
    case Rules::type_dec: return named("a name");
    case Rules::type_ref: return named("a type name");
    case Rules::typedef_: return keyword("typedef");
    case Rules::variable_declaration: return named("a type name");
    case Rules::variable_name: return named("a name");
    case Rules::version: return keyword("version");
    case Rules::wildcard: return keyword(".*");
    }
    return silent;
}

// Sets the bit of each described rule in every byte's entry, so a test against this table passes
// `method` even where the next byte is "x". Silent rules keep their ordinary start sets.
StartSets::ByByte make_recorded_admissions() {
    RuleMask described = 0;
    for (std::size_t rule = 0; rule < rule_count; ++rule) {
        if (!description(static_cast<Rules>(rule)).text.empty()) {
            described |= rule_bit(static_cast<Rules>(rule));
        }
    }
    StartSets::ByByte admitted = rule_start_sets().by_byte();
    for (RuleMask& rules : admitted) {
        rules |= described;
    }
    return admitted;
}

}  // namespace

// Built on the first call and shared from then on; the language makes that initialization happen
// once even when threads race for it.
const StartSets::ByByte& recorded_admissions() {
    static const StartSets::ByByte admitted = make_recorded_admissions();
    return admitted;
}

// With items held for position 10, a failure at 12 clears them and starts a new list, a later one
// at 11 is ignored, and another at 12 is appended unless already present.
void FailureRecorder::add(Pos position, Expectation item) {
    if (any_ && position < farthest_) {
        return;
    }
    // `farthest_` starts at 0, itself a real position, so `any_` is what tells an empty record
    // from a failure at 0.
    if (!any_ || position > farthest_) {
        farthest_ = position;
        items_.clear();
        any_ = true;
    }
    if (std::ranges::find(items_, item) == items_.end()) {
        items_.push_back(item);
    }
}

// `before` must be taken before the body runs: trimming relies on items being only appended while
// the farthest position stays the same.
void FailureRecorder::rule_failed(Rules rule, Pos position, Mark before, const Source& source) {
    // The bodies of these two fail at their start, but read on to the end of
    // the text looking for their closing mark.
    if (rule == Rules::multiline_comment && source.has_literal(position, "/*")) {
        // The opening mark puts the end of the text past `position`, so the next test returns and
        // the missing closer is reported rather than the rule.
        add(length_, keyword("*/"));
    } else if (rule == Rules::file_path && source.is_byte(position, '"')) {
        add(length_, keyword("\""));
    }
    // Something reached further, inside this rule or earlier, and says more than the rule's name
    // would.
    if (any_ && farthest_ > position) {
        return;
    }
    if (any_ && farthest_ == position) {
        // Items older than this rule stay. If the mark held 2 items at 40 and the body added 3
        // there, the list shrinks to 2; if the mark stood at 30, everything at 40 came from the
        // body and goes. A silent rule trims as well but adds nothing.
        items_.resize(before.any && before.farthest == position ? before.count : 0);
    }
    if (Expectation item = description(rule); !item.text.empty()) {
        add(position, item);
    }
}

// Runs one rule with recording. The mark comes first, ahead of anything the body may add, and
// every failure except a refused node ends in `rule_failed`.
Match evaluate_recorded(FailureRecorder& recorder, Rules rule, Context& context, NodeIndex parent,
                        const Source& source, Pos position, RuleBody body) {
    const FailureRecorder::Mark before = recorder.mark();
    // The first-byte shortcut of ordinary runs, taken here rather than before
    // the call, so that the skipped rule is recorded too.
    if ((rule_start_sets().by_byte()[source.byte_or_end(position)] & rule_bit(rule)) == 0) {
        // This test uses the ordinary start sets, not the widened table, so a rule let through
        // only to be recorded fails here without opening a node.
        recorder.rule_failed(rule, position, before, source);
        return {false, position};
    }
    NodeIndex node = context.open_evaluation(rule, parent, source, position);
    if (node == Context::no_node) {
        // No node means the evaluation was refused, not that the text is wrong here, so no
        // expectation is recorded. The recorder keeps the first cut, whatever fails afterwards.
        recorder.cut_at(position);
        return {false, position};
    }
    Match outcome = body(node, context, source, position);
    context.close_evaluation(node, parent, source, position, outcome);
    if (!outcome.matched) {
        recorder.rule_failed(rule, position, before, source);
    }
    return outcome;
}

}  // namespace velmora::parser
