#include "parser/predict.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <string_view>
#include <utility>

#include "common/native_stack.hpp"
#include "parser/parse.hpp"
#include "parser/left_out.hpp"
#include "parser/predict_check.hpp"
#include "parser/rule_id.hpp"
#include "parser/rules.hpp"
#include "parser/scan.hpp"
#include "parser/tree_writer.hpp"
#include "parser/var_name.hpp"

namespace velmora::parser {

namespace {

using namespace scan;

// Every text this path accepts must stay well inside the exact engine's
// nesting bound: an exponent nests two invocations (exponent, integer) below
// the enumerator's few.
static_assert(2 * max_predicted_exponents + 16 < max_rule_depth);

// Why this gives the exact engine's pruned tree: the memo only saves work.
// What a rule matches at a position, and the nodes under it, depend on the
// rule and the position alone, so a node found in the memo stands for the
// same subtree a fresh evaluation would write. The pruned tree is therefore
// the tree of a plain backtracking reading in which every node a rule body
// writes stays under that rule's node unless the rule itself fails, and
// failed or empty nodes leave nothing, nor do the rules left out
// (left_out.hpp) with everything under them. This is such a reading; it only skips
// attempts that the next byte already rules out (the exact engine's start
// sets), and reads the annotation block in front of a declaration once for
// all the alternatives that share it.
//
// Elements are functions `bool element(Pos& at)`: a match moves `at` past it
// and returns true; otherwise `at` stays and the result is false. A rule's
// function writes the rule's node and, when the rule fails, takes it back
// with everything written under it.
// The start sets once the reading has given up: nothing may begin.
constexpr StartSets::ByByte nothing_admitted{};

class Reader {
public:
    Reader(const Source& source, Publisher& tree, const PartSink* parts)
        : s_(source), tree_(tree), out_(tree), admitted_(&rule_start_sets().by_byte()), parts_(parts) {}

    bool grammar(Pos& at);
    bool gave_up() const noexcept { return gave_up_; }

private:
    // The node of one rule attempt: written when the attempt begins, taken
    // back with everything under it unless the attempt keeps it.
    class Attempt {
    public:
        Attempt(TreeWriter& out, Rules rule, Pos start) : out_(out), node_(out.open(rule, start)) {}
        Attempt(const Attempt&) = delete;
        Attempt& operator=(const Attempt&) = delete;
        ~Attempt() {
            if (!kept_) {
                out_.drop(node_);
            }
        }

        void set_rule(Rules rule) noexcept { out_.set_rule(node_, rule); }
        // Closes the node at `end` and moves `at` there.
        bool keep(Pos& at, Pos end) noexcept {
            out_.close(node_, end);
            kept_ = true;
            at = end;
            return true;
        }

    private:
        TreeWriter& out_;
        NodeIndex node_;
        bool kept_ = false;
    };

    // From here on every attempt that asks the start sets fails, which ends
    // the reading soon; its tree is not used. No exception: giving up is an
    // ordinary road.
    void give_up() noexcept {
        gave_up_ = true;
        admitted_ = &nothing_admitted;
    }

    // ---- bytes ----

    // Whether an evaluation of one of `rules` at `at` can do more than fail
    // at once.
    bool may_begin(RuleMask rules, Pos at) const noexcept {
        return ((*admitted_)[s_.byte_or_end(at)] & rules) != 0;
    }
    bool may_begin(Rules rule, Pos at) const noexcept { return may_begin(rule_bit(rule), at); }
    bool next_is(Pos at, char c) const noexcept { return s_.is_byte(at, static_cast<std::uint8_t>(c)); }
    bool byte(Pos& at, char c) const noexcept {
        if (!next_is(at, c)) {
            return false;
        }
        ++at;
        return true;
    }
    bool literal(Pos& at, std::string_view text) const noexcept {
        if (!s_.has_literal(at, text)) {
            return false;
        }
        at += static_cast<Pos>(text.size());
        return true;
    }
    // A rule matched from `at` to `end` with no children: its node, unless
    // the tree leaves the rule out.
    template <Rules rule>
    bool leaf(Pos& at, Pos end) {
        if constexpr (is_left_out(rule)) {
            out_.pass_over();
        } else {
            out_.leaf(rule, at, end);
        }
        at = end;
        return true;
    }

    // ---- whitespace and comments between elements ----

    // Bytes of `skipped` and the comments of the rules the matcher probes,
    // the block comment first. Always matches.
    template <std::uint8_t skipped, bool block_comments>
    bool skip(Pos& at) {
        // Most skips stop at once, at a name, a bracket or a line end, or
        // after the one blank between two words: one lookup a byte tells.
        constexpr std::uint8_t skip_starts = skipped | slash;
        unsigned next = s_.byte_or_end(at);
        if ((byte_classes[next] & skip_starts) == 0) {
            return true;
        }
        unsigned after = s_.byte_or_end(at + 1);
        if (next == ' ' && (byte_classes[after] & skip_starts) == 0) {
            ++at;
            return true;
        }
        at = skip_blanks_and_comments<skipped, block_comments>(at);
        return true;
    }
    // Kept free of calls on its common road, a blank run alone, so that it
    // needs no stack frame.
    template <std::uint8_t skipped, bool block_comments>
    [[gnu::noinline]] Pos skip_blanks_and_comments(Pos p) {
        p = skip_class_run<skipped>(s_, p);
        return next_is(p, '/') ? skip_comments<skipped, block_comments>(p) : p;
    }
    // From a "/" on: comments and the blank runs between them.
    template <std::uint8_t skipped, bool block_comments>
    [[gnu::noinline]] Pos skip_comments(Pos p) {
        for (;;) {
            if (block_comments && next_is(p + 1, '*')) {
                Pos end = block_comment_end(p);
                if (end == 0) {
                    return p;  // an unclosed "/*" is no comment of either kind
                }
                leaf<Rules::multiline_comment>(p, end);
            } else if (next_is(p + 1, '/')) {
                Pos end = line_comment_end(s_, p);
                leaf<Rules::comment>(p, end);
            } else {
                return p;
            }
            p = skip_class_run<skipped>(s_, p);
            if (!next_is(p, '/')) {
                return p;
            }
        }
    }
    // ( multiline_comment / comment / " " / "\t" / "\r" / "\n" )*
    bool ws(Pos& at) { return skip<ws_bytes, true>(at); }
    // ( multiline_comment / comment / " " / "\t" / "\r" )*
    bool inline_ws(Pos& at) { return skip<inline_ws_bytes, true>(at); }
    // ( comment / " " / "\t" / "\r" )*
    bool line_tail(Pos& at) { return skip<inline_ws_bytes, false>(at); }
    // ( " " / "\t" / "\r" / "\n" )*
    bool blanks(Pos& at) const {
        at = skip_class_run<ws_bytes>(s_, at);
        return true;
    }
    // ( " " / "\t" )+
    bool gap(Pos& at) const {
        // Mostly the one blank between two words.
        if (next_is(at, ' ') && !has_class(s_, at + 1, space_or_tab)) {
            ++at;
            return true;
        }
        Pos end = skip_class_run<space_or_tab>(s_, at);
        if (end == at) {
            return false;
        }
        at = end;
        return true;
    }
    bool identifier(Pos& at) const {
        if (!is_name_start(s_, at)) {
            return false;
        }
        at = skip_name_rest(s_, at + 1);
        return true;
    }

    // Past the "*/" that closes the "/*" at `p`, or 0. A search that found
    // none is not made again from a later position: there is none there
    // either, and texts full of unclosed openers would make it quadratic.
    Pos block_comment_end(Pos p) {
        if (p >= unclosed_from_) {
            return 0;
        }
        Pos end = scan::block_comment_end(s_, p);
        if (end == 0) {
            unclosed_from_ = p;
        }
        return end;
    }

    // ---- file level ----

    // A part of the file (`element` at file level): handed to the sink once
    // read, while its nodes are fresh in the cache, and then taken back.
    template <bool (Reader::*element)(Pos&)>
    bool part(Pos& at) {
        const NodeIndex node = out_.size();
        if (!(this->*element)(at)) {
            return false;
        }
        if (parts_ != nullptr) {
            parts_->take(parts_->context, tree_, node);
            if (!predictions_checked) {
                out_.drop(node);
            }
        }
        return true;
    }
    bool top_declaration(Pos& at) { return declaration<Rules::interface, Rules::type_collection>(at); }
    bool package(Pos& at);
    bool import_model(Pos& at);
    bool import_namespace(Pos& at);
    bool type_ref(Pos& at);
    // Whether an array may follow a type's name at `at`: a "[" or a comment
    // after the blanks.
    bool array_may_follow(Pos at) const;
    bool array(Pos& at);

    // ---- declarations: annotation_block? ws KEYWORD … ----

    template <Rules... alternatives>
    bool declaration(Pos& at);
    template <Rules rule>
    bool declaration_after_block(Attempt& node, Pos& at);
    // The part of each declaration after its keyword. They work on a copy
    // of the position and may move it even when they fail.
    bool interface(Pos& p);
    bool type_collection(Pos& p);
    // Out of line: inlined into the interface's loop it leaves the compiler
    // no room there to inline the small steps (skips, keywords) of the rest.
    [[gnu::noinline]] bool method(Pos& p);
    bool parameters(Pos& p);
    bool typedef_(Pos& p);
    bool structure(Pos& p);
    bool attribute(Pos& p);
    bool enumeration(Pos& p);

    bool version(Pos& at);
    bool version_line(Rules rule, std::string_view keyword, Pos& at);
    bool enum_value(Pos& at);
    bool variable_declaration(Pos& at);

    template <bool (Reader::*element)(Pos&)>
    void repeat_ws_then(Pos& at);

    // ---- annotations ----

    // Probed in front of every declaration, field and enumerator, and
    // mostly absent: the first byte decides that without a call.
    bool annotation_block(Pos& at) { return next_is(at, '<') && annotation_block_from_angle(at); }
    bool annotation_block_from_angle(Pos& at);
    bool annotation(Pos& at);
    bool annotation_name(Pos& at) {
        Pos end = skip_class_run<name_start_byte>(s_, at);
        return end != at && leaf<Rules::annotation_name>(at, end);
    }
    // Always matches; empty contents leave no node.
    bool annotation_content(Pos& at) {
        Pos end = annotation_content_end(s_, at);
        return end == at || leaf<Rules::annotation_content>(at, end);
    }

    // ---- lexical rules ----

    bool variable_name(Pos& at) {
        Pos end = at;
        return identifier(end) && leaf<Rules::variable_name>(at, end);
    }
    bool type_dec(Pos& at) {
        Pos end = at;
        return identifier(end) && leaf<Rules::type_dec>(at, end);
    }
    bool open_bracket(Pos& at) { return next_is(at, '{') && leaf<Rules::open_bracket>(at, at + 1); }
    bool close_bracket(Pos& at) { return next_is(at, '}') && leaf<Rules::close_bracket>(at, at + 1); }
    bool file_path(Pos& at) {
        if (!next_is(at, '"')) {
            return false;
        }
        Pos end = quoted_path_end(s_, at);
        return end != 0 && leaf<Rules::file_path>(at, end);
    }
    bool wildcard(Pos& at) { return s_.has_literal(at, ".*") && leaf<Rules::wildcard>(at, at + 2); }

    bool digits(Pos& at) {
        Pos end = skip_digits(s_, at);
        return end != at && leaf<Rules::digits>(at, end);
    }

    // A number's node stands alone: the tree leaves its parts out, so below
    // it the reading only moves past them.
    static_assert(is_left_out(Rules::hex) && is_left_out(Rules::binary) && is_left_out(Rules::float_) &&
                  is_left_out(Rules::integer));
    bool number(Pos& at);
    bool hex(Pos& at) const {
        if (!s_.has_literal(at, "0x")) {
            return false;
        }
        return past_digits(at, skip_hex_digits(s_, at + 2), at + 2);
    }
    bool binary(Pos& at) const {
        if (!s_.has_literal(at, "0b")) {
            return false;
        }
        return past_digits(at, skip_binary_digits(s_, at + 2), at + 2);
    }
    bool float_(Pos& at);
    bool integer(Pos& at);
    // ( "+" / "-" )?
    bool sign(Pos& at) const {
        if (next_is(at, '+') || next_is(at, '-')) {
            ++at;
        }
        return true;
    }
    bool decimal_digits(Pos& at) const { return past_digits(at, skip_digits(s_, at), at); }
    // Moves `at` to `end` when at least one digit lies from `first` on.
    static bool past_digits(Pos& at, Pos end, Pos first) {
        if (end == first) {
            return false;
        }
        at = end;
        return true;
    }
    bool fraction(Pos& at) const;
    bool exponent(Pos& at);

    const Source& s_;
    Publisher& tree_;
    TreeWriter out_;
    const StartSets::ByByte* admitted_;
    const PartSink* parts_;
    Pos unclosed_from_ = std::numeric_limits<Pos>::max();
    unsigned exponents_ = 0;
    // The reading's only recursion, the exponent chain, stops before the
    // thread's stack runs low, as the exact engine does; the other rules
    // nest a few frames deep. The floor is asked for at the first exponent
    // (it may cost a system call), as seen from where the reading began.
    bool below_stack_floor() noexcept {
        if (stack_floor_ == 0) {
            stack_floor_ = velmora::stack_floor(stack_margin, stack_start_);
        }
        return stack_address() < stack_floor_;
    }
    std::uintptr_t stack_start_ = stack_address();
    std::uintptr_t stack_floor_ = 0;
    bool gave_up_ = false;
};

// ---- file level ----

// Grammar: ws package ws ( ( import_model / import_namespace ) ws )* ws
//          ( ( interface / type_collection ) ws )* ws
bool Reader::grammar(Pos& at) {
    Pos p = at;
    Attempt node(out_, Rules::Grammar, at);
    if (!(ws(p) && part<&Reader::package>(p) && ws(p))) {
        return false;
    }
    while (part<&Reader::import_model>(p) || part<&Reader::import_namespace>(p)) {
        ws(p);
    }
    ws(p);
    while (part<&Reader::top_declaration>(p)) {
        ws(p);
    }
    ws(p);
    return node.keep(at, p);
}

// package: "package" gap type_ref line_tail
bool Reader::package(Pos& at) {
    Pos p = at;
    if (!literal(p, "package")) {
        return false;
    }
    Attempt node(out_, Rules::package, at);
    if (!(gap(p) && type_ref(p) && line_tail(p))) {
        return false;
    }
    return node.keep(at, p);
}

// import_model: "import" gap "model" gap file_path line_tail
bool Reader::import_model(Pos& at) {
    Pos p = at;
    if (!literal(p, "import")) {
        return false;
    }
    Attempt node(out_, Rules::import_model, at);
    if (!(gap(p) && literal(p, "model") && gap(p) && file_path(p) && line_tail(p))) {
        return false;
    }
    return node.keep(at, p);
}

// import_namespace: "import" gap type_ref wildcard gap "from" gap file_path line_tail
bool Reader::import_namespace(Pos& at) {
    Pos p = at;
    if (!literal(p, "import")) {
        return false;
    }
    Attempt node(out_, Rules::import_namespace, at);
    if (!(gap(p) && type_ref(p) && wildcard(p) && gap(p) && literal(p, "from") && gap(p) && file_path(p) &&
          line_tail(p))) {
        return false;
    }
    return node.keep(at, p);
}

// type_ref: identifier ( "." identifier )* array?
bool Reader::type_ref(Pos& at) {
    Pos p = at;
    if (!identifier(p)) {
        return false;
    }
    // A "." belongs to the name only when another part follows it.
    while (next_is(p, '.') && is_name_start(s_, p + 1)) {
        p = skip_name_rest(s_, p + 2);
    }
    // Mostly no array follows: then the node has no children.
    if (!array_may_follow(p)) {
        return leaf<Rules::type_ref>(at, p);
    }
    Attempt node(out_, Rules::type_ref, at);
    array(p);
    return node.keep(at, p);
}

bool Reader::array_may_follow(Pos at) const {
    // Mostly a blank and a name follow a type: no "[" after the blanks,
    // and no comment that could stand between.
    if (next_is(at, ' ') && is_name_start(s_, at + 1)) {
        return false;
    }
    Pos after_blanks = skip_class_run<inline_ws_bytes>(s_, at);
    return next_is(after_blanks, '[') || next_is(after_blanks, '/');
}

// array: inline_ws "[" inline_ws "]"
bool Reader::array(Pos& at) {
    Pos p = at;
    Attempt node(out_, Rules::array, at);
    if (!(inline_ws(p) && byte(p, '[') && inline_ws(p) && byte(p, ']'))) {
        return false;
    }
    return node.keep(at, p);
}

// ---- declarations ----

constexpr std::string_view keyword_of(Rules rule) {
    switch (rule) {
    case Rules::interface: return "interface";
    case Rules::type_collection: return "typeCollection";
    case Rules::method: return "method";
    case Rules::input_params: return "in";
    case Rules::output_params: return "out";
    case Rules::typedef_: return "typedef";
    case Rules::structure: return "struct";
    case Rules::attribute: return "attribute";
    case Rules::enumeration: return "enumeration";
    default: return "";
    }
}

template <Rules... alternatives>
constexpr bool keywords_differ_at_first_byte() {
    constexpr char first[] = {keyword_of(alternatives)[0]...};
    for (std::size_t i = 0; i < sizeof first; ++i) {
        for (std::size_t j = i + 1; j < sizeof first; ++j) {
            if (first[i] == first[j]) {
                return false;
            }
        }
    }
    return true;
}

// ( A / B / … ) where each alternative is annotation_block? ws KEYWORD …
// (a typedef skips `blanks` instead of `ws`). The block is read once for all
// of them. Their keywords differ in the first byte, so after the block at
// most one keyword matches, and every other alternative fails at its keyword
// leaving nothing: the byte after the block picks the one to try. The `ws`
// (or `blanks`) before the keyword skips nothing: the caller's `ws` and the
// block's own end only where no blank or comment begins.
template <Rules... alternatives>
bool Reader::declaration(Pos& at) {
    static_assert(keywords_differ_at_first_byte<alternatives...>());
    if (!may_begin((rule_bit(alternatives) | ...), at)) {
        return false;
    }
    Pos p = at;
    Attempt node(out_, Rules::Grammar, at);  // its rule is known at the keyword
    annotation_block(p);
    if (!((next_is(p, keyword_of(alternatives)[0]) && declaration_after_block<alternatives>(node, p)) ||
          ...)) {
        return false;
    }
    return node.keep(at, p);
}

template <Rules rule>
bool Reader::declaration_after_block(Attempt& node, Pos& at) {
    Pos p = at;
    if (!literal(p, keyword_of(rule))) {
        return false;
    }
    node.set_rule(rule);
    NodeIndex mark = out_.size();
    bool matched = false;
    if constexpr (rule == Rules::interface) {
        matched = interface(p);
    } else if constexpr (rule == Rules::type_collection) {
        matched = type_collection(p);
    } else if constexpr (rule == Rules::method) {
        matched = method(p);
    } else if constexpr (rule == Rules::input_params || rule == Rules::output_params) {
        matched = parameters(p);
    } else if constexpr (rule == Rules::typedef_) {
        matched = typedef_(p);
    } else if constexpr (rule == Rules::structure) {
        matched = structure(p);
    } else if constexpr (rule == Rules::attribute) {
        matched = attribute(p);
    } else {
        static_assert(rule == Rules::enumeration);
        matched = enumeration(p);
    }
    if (!matched) {
        out_.drop(mark);
        return false;
    }
    at = p;
    return true;
}

// ( ws X )*: a failed X gives back the ws before it.
template <bool (Reader::*element)(Pos&)>
void Reader::repeat_ws_then(Pos& at) {
    for (;;) {
        Pos p = at;
        ws(p);
        if (!(this->*element)(p)) {
            return;
        }
        at = p;
    }
}

// interface: annotation_block? ws "interface" ws variable_name ws open_bracket ws version? ws
//            ( ( method / typedef / structure / attribute / enumeration ) ws )* ws
//            close_bracket line_tail
bool Reader::interface(Pos& p) {
    if (!(ws(p) && variable_name(p) && ws(p) && open_bracket(p) && ws(p))) {
        return false;
    }
    version(p);
    ws(p);
    while (declaration<Rules::method, Rules::typedef_, Rules::structure, Rules::attribute,
                       Rules::enumeration>(p)) {
        ws(p);
    }
    return ws(p) && close_bracket(p) && line_tail(p);
}

// type_collection: annotation_block? ws "typeCollection" inline_ws variable_name? ws
//                  open_bracket ws version? ws ( ( typedef / structure / enumeration ) ws )*
//                  close_bracket line_tail
bool Reader::type_collection(Pos& p) {
    inline_ws(p);
    variable_name(p);
    if (!(ws(p) && open_bracket(p) && ws(p))) {
        return false;
    }
    version(p);
    ws(p);
    while (declaration<Rules::typedef_, Rules::structure, Rules::enumeration>(p)) {
        ws(p);
    }
    return close_bracket(p) && line_tail(p);
}

// version: "version" ws open_bracket ws major ws minor ws close_bracket line_tail
bool Reader::version(Pos& at) {
    Pos p = at;
    if (!literal(p, "version")) {
        return false;
    }
    Attempt node(out_, Rules::version, at);
    if (!(ws(p) && open_bracket(p) && ws(p) && version_line(Rules::major, "major", p) && ws(p) &&
          version_line(Rules::minor, "minor", p) && ws(p) && close_bracket(p) && line_tail(p))) {
        return false;
    }
    return node.keep(at, p);
}

// major: "major" gap digits line_tail; minor: "minor" gap digits line_tail
bool Reader::version_line(Rules rule, std::string_view keyword, Pos& at) {
    Pos p = at;
    if (!literal(p, keyword)) {
        return false;
    }
    Attempt node(out_, rule, at);
    if (!(gap(p) && digits(p) && line_tail(p))) {
        return false;
    }
    return node.keep(at, p);
}

// attribute: annotation_block? ws "attribute" gap type_ref gap variable_name line_tail
bool Reader::attribute(Pos& p) { return gap(p) && type_ref(p) && gap(p) && variable_name(p) && line_tail(p); }

// method: annotation_block? ws "method" ws variable_name ws open_bracket ws input_params? ws
//         output_params? ws close_bracket line_tail
bool Reader::method(Pos& p) {
    if (!(ws(p) && variable_name(p) && ws(p) && open_bracket(p) && ws(p))) {
        return false;
    }
    declaration<Rules::input_params>(p);
    ws(p);
    declaration<Rules::output_params>(p);
    return ws(p) && close_bracket(p) && line_tail(p);
}

// input_params: annotation_block? ws "in" ws open_bracket ( ws variable_declaration )* ws
//               close_bracket line_tail
// output_params: the same with "out"
bool Reader::parameters(Pos& p) {
    if (!(ws(p) && open_bracket(p))) {
        return false;
    }
    repeat_ws_then<&Reader::variable_declaration>(p);
    return ws(p) && close_bracket(p) && line_tail(p);
}

// typedef: annotation_block? blanks "typedef" gap type_dec gap "is" gap type_ref line_tail
bool Reader::typedef_(Pos& p) {
    return gap(p) && type_dec(p) && gap(p) && literal(p, "is") && gap(p) && type_ref(p) && line_tail(p);
}

// structure: annotation_block? ws "struct" inline_ws type_dec ws open_bracket
//            ( ws variable_declaration )* ws close_bracket line_tail
bool Reader::structure(Pos& p) {
    if (!(inline_ws(p) && type_dec(p) && ws(p) && open_bracket(p))) {
        return false;
    }
    repeat_ws_then<&Reader::variable_declaration>(p);
    return ws(p) && close_bracket(p) && line_tail(p);
}

// enumeration: annotation_block? ws "enumeration" inline_ws type_dec ws open_bracket
//              ( ws enum_value )* ws close_bracket line_tail
bool Reader::enumeration(Pos& p) {
    if (!(inline_ws(p) && type_dec(p) && ws(p) && open_bracket(p))) {
        return false;
    }
    repeat_ws_then<&Reader::enum_value>(p);
    return ws(p) && close_bracket(p) && line_tail(p);
}

// enum_value: annotation_block? ws variable_name inline_ws ( "=" inline_ws number )? inline_ws
//             ","? line_tail
bool Reader::enum_value(Pos& at) {
    if (!may_begin(Rules::enum_value, at)) {
        return false;
    }
    Pos p = at;
    Attempt node(out_, Rules::enum_value, at);
    annotation_block(p);
    if (!(ws(p) && variable_name(p) && inline_ws(p))) {
        return false;
    }
    if (Pos value = p; byte(value, '=') && inline_ws(value) && number(value)) {
        p = value;
    }
    inline_ws(p);
    byte(p, ',');
    line_tail(p);
    return node.keep(at, p);
}

// variable_declaration: annotation_block? ws type_ref ws variable_name line_tail
bool Reader::variable_declaration(Pos& at) {
    if (!may_begin(Rules::variable_declaration, at)) {
        return false;
    }
    Pos p = at;
    Attempt node(out_, Rules::variable_declaration, at);
    annotation_block(p);
    if (!(ws(p) && type_ref(p) && ws(p) && variable_name(p) && line_tail(p))) {
        return false;
    }
    return node.keep(at, p);
}

// ---- annotations ----

// annotation_block: "<**" blanks annotation_item+ "**>" ws
// annotation_item: !"**>" annotation blanks
bool Reader::annotation_block_from_angle(Pos& at) {
    Pos p = at;
    if (!literal(p, "<**")) {
        return false;
    }
    Attempt node(out_, Rules::annotation_block, at);
    blanks(p);
    bool any = false;
    while (!s_.has_literal(p, "**>") && annotation(p)) {
        blanks(p);
        any = true;
    }
    if (!(any && literal(p, "**>") && ws(p))) {
        return false;
    }
    return node.keep(at, p);
}

// annotation: "@" annotation_name blanks ":" annotation_content
bool Reader::annotation(Pos& at) {
    Pos p = at;
    if (!byte(p, '@')) {
        return false;
    }
    Attempt node(out_, Rules::annotation, at);
    if (!(annotation_name(p) && blanks(p) && byte(p, ':') && annotation_content(p))) {
        return false;
    }
    return node.keep(at, p);
}

// ---- numbers ----

// number: hex / binary / float / integer
bool Reader::number(Pos& at) {
    if (!may_begin(Rules::number, at)) {
        return false;
    }
    Pos p = at;
    if (!(hex(p) || binary(p) || float_(p) || integer(p))) {
        return false;
    }
    out_.pass_over();  // its parts: one at least
    return leaf<Rules::number>(at, p);
}

// float: sign inline_ws digits fraction exponent?
bool Reader::float_(Pos& at) {
    if (!may_begin(Rules::float_, at)) {
        return false;
    }
    // Digits right after the sign leave no room for blanks or comments:
    // then the fraction's "." and digit must follow them directly.
    Pos unsigned_at = next_is(at, '+') || next_is(at, '-') ? at + 1 : at;
    if (Pos after_digits = skip_digits(s_, unsigned_at);
        after_digits != unsigned_at &&
        !(next_is(after_digits, '.') && has_class(s_, after_digits + 1, digit_byte))) {
        return false;
    }
    Pos p = at;
    if (!(sign(p) && inline_ws(p) && decimal_digits(p) && fraction(p))) {
        return false;
    }
    exponent(p);
    at = p;
    return true;
}

// integer: sign inline_ws digits exponent?
bool Reader::integer(Pos& at) {
    if (!may_begin(Rules::integer, at)) {
        return false;
    }
    Pos p = at;
    if (!(sign(p) && inline_ws(p) && decimal_digits(p))) {
        return false;
    }
    exponent(p);
    at = p;
    return true;
}

// fraction: "." digits
bool Reader::fraction(Pos& at) const {
    Pos p = at;
    if (!(byte(p, '.') && decimal_digits(p))) {
        return false;
    }
    at = p;
    return true;
}

// exponent: inline_ws ( "E" / "e" ) inline_ws integer
bool Reader::exponent(Pos& at) {
    if (!may_begin(Rules::exponent, at)) {
        return false;
    }
    Pos p = at;
    if (!(inline_ws(p) && (byte(p, 'E') || byte(p, 'e')) && inline_ws(p))) {
        return false;
    }
    // The grammar's only recursion: an exponent's integer has an exponent.
    if (exponents_ == max_predicted_exponents || below_stack_floor()) {
        give_up();
        return false;
    }
    ++exponents_;
    bool matched = integer(p);
    --exponents_;
    if (!matched) {
        return false;
    }
    at = p;
    return true;
}

// The pruned tree holds about one node per 16 bytes of generated text; a
// little more room than that, grown as needed.
std::size_t initial_capacity(Pos length) { return std::size_t{length} / 12 + 16; }
// Room for the nodes of one part of an ordinary file, in the block a thread
// keeps between trees.
constexpr std::size_t part_capacity = 4096;

}  // namespace

std::optional<Publisher> predict(const Source& source, const PartSink* parts) {
    std::optional<Publisher> tree;
    try {
        // Parts taken back leave a tree of one part at most; whole, it grows as
        // needed.
        const bool whole = parts == nullptr || predictions_checked;
        tree.emplace(whole ? initial_capacity(source.length()) : part_capacity);
        Reader reader(source, *tree, parts);
        Pos end = 0;
        if (reader.grammar(end) && end == source.length() && !reader.gave_up()) {
            if (predictions_checked) [[unlikely]] {
                check_prediction(source, *tree);
            }
            return tree;
        }
    } catch (const TreeWriter::Full&) {
    } catch (const TreeWriter::OutOfMemory& shortage) {
        // The exact engine makes an evaluation for every node this tree has
        // or leaves out, failed ones besides, so it needs more memory still.
        // It takes the text over only when the memory left, with this tree
        // given back, holds the nodes met so far carried over the whole text
        // at the density they had.
        const std::size_t reached = std::max<Pos>(shortage.reached, 1);
        const std::size_t nodes = std::max(shortage.met, shortage.met * source.length() / reached);
        tree.reset();
        check_memory_for_engine(source.length(), nodes);
    } catch (const std::bad_alloc&) {
        ran_out_of_memory(source.length(), tree ? tree->reserved_bytes() : 0);
    }
    return std::nullopt;
}

}  // namespace velmora::parser
