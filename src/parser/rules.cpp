#include "parser/rules.hpp"

#include <array>
#include <cstdint>
#include <string_view>

#include "common/fault.hpp"
#include "parser/scan.hpp"

namespace velmora::parser {

namespace {

Match match_grammar(NodeIndex, Context&, const Source&, Pos);
Match match_package(NodeIndex, Context&, const Source&, Pos);
Match match_import_model(NodeIndex, Context&, const Source&, Pos);
Match match_import_namespace(NodeIndex, Context&, const Source&, Pos);
Match match_type_ref(NodeIndex, Context&, const Source&, Pos);
Match match_array(NodeIndex, Context&, const Source&, Pos);
Match match_interface(NodeIndex, Context&, const Source&, Pos);
Match match_type_collection(NodeIndex, Context&, const Source&, Pos);
Match match_version(NodeIndex, Context&, const Source&, Pos);
Match match_major(NodeIndex, Context&, const Source&, Pos);
Match match_minor(NodeIndex, Context&, const Source&, Pos);
Match match_attribute(NodeIndex, Context&, const Source&, Pos);
Match match_method(NodeIndex, Context&, const Source&, Pos);
Match match_input_params(NodeIndex, Context&, const Source&, Pos);
Match match_output_params(NodeIndex, Context&, const Source&, Pos);
Match match_typedef(NodeIndex, Context&, const Source&, Pos);
Match match_structure(NodeIndex, Context&, const Source&, Pos);
Match match_enumeration(NodeIndex, Context&, const Source&, Pos);
Match match_enum_value(NodeIndex, Context&, const Source&, Pos);
Match match_variable_declaration(NodeIndex, Context&, const Source&, Pos);
Match match_annotation_block(NodeIndex, Context&, const Source&, Pos);
Match match_annotation(NodeIndex, Context&, const Source&, Pos);
Match match_annotation_name(NodeIndex, Context&, const Source&, Pos);
Match match_annotation_content(NodeIndex, Context&, const Source&, Pos);
Match match_comment(NodeIndex, Context&, const Source&, Pos);
Match match_multiline_comment(NodeIndex, Context&, const Source&, Pos);
Match match_name(NodeIndex, Context&, const Source&, Pos);
Match match_open_bracket(NodeIndex, Context&, const Source&, Pos);
Match match_close_bracket(NodeIndex, Context&, const Source&, Pos);
Match match_file_path(NodeIndex, Context&, const Source&, Pos);
Match match_wildcard(NodeIndex, Context&, const Source&, Pos);
Match match_number(NodeIndex, Context&, const Source&, Pos);
Match match_hex(NodeIndex, Context&, const Source&, Pos);
Match match_binary(NodeIndex, Context&, const Source&, Pos);
Match match_float(NodeIndex, Context&, const Source&, Pos);
Match match_integer(NodeIndex, Context&, const Source&, Pos);
Match match_sign(NodeIndex, Context&, const Source&, Pos);
Match match_digits(NodeIndex, Context&, const Source&, Pos);
Match match_fraction(NodeIndex, Context&, const Source&, Pos);
Match match_exponent(NodeIndex, Context&, const Source&, Pos);

using namespace scan;

// ---- whitespace and comments between elements ----

// The comment probes go through `may_begin` first: with the first-byte
// shortcuts a probe where no comment can begin is a non-match without any
// trace, so runs of blanks (indentation) cost two table lookups per byte and
// no call. Without shortcuts every probe is recorded.
constexpr RuleMask comment_rules = rule_bit(Rules::multiline_comment) | rule_bit(Rules::comment);

// At every position the comment rules in `probes` first, multi-line before
// single-line, since that order decides which failed nodes exist; then one
// byte of a class in `skipped`.
template <RuleMask probes, std::uint8_t skipped>
[[gnu::noinline]] Pos skip_probing_comments(NodeIndex node, Context& c, const Source& s, Pos p) {
    for (;;) {
        if (c.may_begin(probes, s, p)) {
            if constexpr ((probes & rule_bit(Rules::multiline_comment)) != 0) {
                if (Match m = invoke_rule(Rules::multiline_comment, c, node, s, p, match_multiline_comment);
                    m.matched) {
                    p = m.end;
                    continue;
                }
            }
            if (Match m = invoke_rule(Rules::comment, c, node, s, p, match_comment); m.matched) {
                p = m.end;
                continue;
            }
        }
        if (!has_class(s, p, skipped)) {
            return p;
        }
        ++p;
    }
}

// The same, inline up to the first place where a comment may begin.
template <RuleMask probes, std::uint8_t skipped>
Pos skip_blanks_and_comments(NodeIndex node, Context& c, const Source& s, Pos p) {
    while (!c.may_begin(probes, s, p)) {
        if (!has_class(s, p, skipped)) {
            return p;
        }
        ++p;
    }
    return skip_probing_comments<probes, skipped>(node, c, s, p);
}

Pos skip_ws(NodeIndex node, Context& c, const Source& s, Pos p) {
    return skip_blanks_and_comments<comment_rules, space_or_tab | carriage_return | line_feed>(node, c, s, p);
}

Pos skip_inline_ws(NodeIndex node, Context& c, const Source& s, Pos p) {
    return skip_blanks_and_comments<comment_rules, space_or_tab | carriage_return>(node, c, s, p);
}

// Only single-line comments: the rest of a line.
Pos skip_line_tail(NodeIndex node, Context& c, const Source& s, Pos p) {
    return skip_blanks_and_comments<rule_bit(Rules::comment), space_or_tab | carriage_return>(node, c, s, p);
}

// A rule identifier with its body: what an element of a rule invokes.
struct RuleRef {
    Rules rule;
    RuleBody body;
};

constexpr RuleRef package_ref{Rules::package, match_package};
constexpr RuleRef import_model_ref{Rules::import_model, match_import_model};
constexpr RuleRef import_namespace_ref{Rules::import_namespace, match_import_namespace};
constexpr RuleRef type_ref_ref{Rules::type_ref, match_type_ref};
constexpr RuleRef array_ref{Rules::array, match_array};
constexpr RuleRef interface_ref{Rules::interface, match_interface};
constexpr RuleRef type_collection_ref{Rules::type_collection, match_type_collection};
constexpr RuleRef version_ref{Rules::version, match_version};
constexpr RuleRef major_ref{Rules::major, match_major};
constexpr RuleRef minor_ref{Rules::minor, match_minor};
constexpr RuleRef attribute_ref{Rules::attribute, match_attribute};
constexpr RuleRef method_ref{Rules::method, match_method};
constexpr RuleRef input_params_ref{Rules::input_params, match_input_params};
constexpr RuleRef output_params_ref{Rules::output_params, match_output_params};
constexpr RuleRef typedef_ref{Rules::typedef_, match_typedef};
constexpr RuleRef structure_ref{Rules::structure, match_structure};
constexpr RuleRef enumeration_ref{Rules::enumeration, match_enumeration};
constexpr RuleRef enum_value_ref{Rules::enum_value, match_enum_value};
constexpr RuleRef variable_declaration_ref{Rules::variable_declaration,
                                           match_variable_declaration};
constexpr RuleRef annotation_block_ref{Rules::annotation_block, match_annotation_block};
constexpr RuleRef annotation_ref{Rules::annotation, match_annotation};
constexpr RuleRef annotation_name_ref{Rules::annotation_name, match_annotation_name};
constexpr RuleRef annotation_content_ref{Rules::annotation_content, match_annotation_content};
constexpr RuleRef comment_ref{Rules::comment, match_comment};
constexpr RuleRef multiline_comment_ref{Rules::multiline_comment, match_multiline_comment};
constexpr RuleRef variable_name_ref{Rules::variable_name, match_name};
constexpr RuleRef type_dec_ref{Rules::type_dec, match_name};
constexpr RuleRef open_bracket_ref{Rules::open_bracket, match_open_bracket};
constexpr RuleRef close_bracket_ref{Rules::close_bracket, match_close_bracket};
constexpr RuleRef file_path_ref{Rules::file_path, match_file_path};
constexpr RuleRef wildcard_ref{Rules::wildcard, match_wildcard};
constexpr RuleRef number_ref{Rules::number, match_number};
constexpr RuleRef hex_ref{Rules::hex, match_hex};
constexpr RuleRef binary_ref{Rules::binary, match_binary};
constexpr RuleRef float_ref{Rules::float_, match_float};
constexpr RuleRef integer_ref{Rules::integer, match_integer};
constexpr RuleRef sign_ref{Rules::sign, match_sign};
constexpr RuleRef digits_ref{Rules::digits, match_digits};
constexpr RuleRef fraction_ref{Rules::fraction, match_fraction};
constexpr RuleRef exponent_ref{Rules::exponent, match_exponent};

constexpr RuleRef grammar_ref{Rules::Grammar, match_grammar};

// The elements of one rule body, matched left to right from `start`. After
// the first required element that fails, later elements are not evaluated
// (no invocation, no node) and the sequence reports (false, start).
class Sequence {
public:
    Sequence(NodeIndex node, Context& context, const Source& source, Pos start)
        : node_(node), context_(context), source_(source), start_(start), at_(start) {}

    Match result() const { return ok_ ? Match{true, at_} : Match{false, start_}; }

    Match invoke(RuleRef ref, Pos position) const {
        return invoke_rule(ref.rule, context_, node_, source_, position, ref.body);
    }
    // The first alternative that matches at `position`, tried in order.
    template <std::size_t N>
    Match first_of(const std::array<RuleRef, N>& alternatives, Pos position) const {
        for (const RuleRef& ref : alternatives) {
            if (Match m = invoke(ref, position); m.matched) {
                return m;
            }
        }
        return {false, position};
    }
    Pos skip_ws(Pos position) const { return parser::skip_ws(node_, context_, source_, position); }

    Sequence& literal(std::string_view text) { return require(source_.match_literal(at_, text)); }
    Sequence& rule(RuleRef ref) {
        return ok_ ? require(invoke(ref, at_)) : *this;
    }
    Sequence& maybe(RuleRef ref) {
        return ok_ ? allow(invoke(ref, at_)) : *this;
    }
    Sequence& ws() {
        if (ok_) {
            at_ = parser::skip_ws(node_, context_, source_, at_);
        }
        return *this;
    }
    Sequence& inline_ws() {
        if (ok_) {
            at_ = skip_inline_ws(node_, context_, source_, at_);
        }
        return *this;
    }
    Sequence& line_tail() {
        if (ok_) {
            at_ = skip_line_tail(node_, context_, source_, at_);
        }
        return *this;
    }
    Sequence& blanks() {
        if (ok_) {
            at_ = velmora::parser::blanks(source_, at_);
        }
        return *this;
    }
    Sequence& gap() { return ok_ ? require(velmora::parser::gap(source_, at_)) : *this; }

    // A required group: `element` (Pos) -> Match.
    template <class Element>
    Sequence& group(Element element) {
        return ok_ ? require(element(at_)) : *this;
    }
    // An optional group.
    template <class Element>
    Sequence& maybe_group(Element element) {
        return ok_ ? allow(element(at_)) : *this;
    }
    // X* over a group: `element` (Pos) -> Match.
    template <class Element>
    Sequence& repeat(Element element) {
        while (ok_) {
            Match m = element(at_);
            if (!m.matched) {
                break;
            }
            expect(m.end > at_, "repeated element matched nothing");
            at_ = m.end;
        }
        return *this;
    }
    // X+ over a group.
    template <class Element>
    Sequence& repeat_at_least_once(Element element) {
        if (ok_) {
            require(element(at_));
        }
        return repeat(element);
    }
    // ( ( A / B / ... ) ws )*
    template <std::size_t N>
    Sequence& repeat_each_then_ws(const std::array<RuleRef, N>& alternatives) {
        return repeat([&](Pos position) {
            Match m = first_of(alternatives, position);
            return m.matched ? Match{true, skip_ws(m.end)} : m;
        });
    }
    // ( ws X )*: a failed X gives back the whitespace before it.
    Sequence& repeat_ws_then(RuleRef ref) {
        return repeat([&](Pos position) {
            Match m = invoke(ref, skip_ws(position));
            return m.matched ? m : Match{false, position};
        });
    }

private:
    Sequence& require(Match m) {
        if (ok_) {
            if (m.matched) {
                at_ = m.end;
            } else {
                ok_ = false;
            }
        }
        return *this;
    }
    Sequence& allow(Match m) {
        if (m.matched) {
            at_ = m.end;
        }
        return *this;
    }

    NodeIndex node_;
    Context& context_;
    const Source& source_;
    Pos start_;
    Pos at_;
    bool ok_ = true;
};

// ---- file level ----

Match match_grammar(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.ws()
        .rule(package_ref)
        .ws()
        .repeat_each_then_ws(std::array{import_model_ref, import_namespace_ref})
        .ws()
        .repeat_each_then_ws(std::array{interface_ref, type_collection_ref})
        .ws();
    return seq.result();
}

Match match_package(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.literal("package").gap().rule(type_ref_ref).line_tail();
    return seq.result();
}

Match match_import_model(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.literal("import").gap().literal("model").gap().rule(file_path_ref).line_tail();
    return seq.result();
}

Match match_import_namespace(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.literal("import")
        .gap()
        .rule(type_ref_ref)
        .rule(wildcard_ref)
        .gap()
        .literal("from")
        .gap()
        .rule(file_path_ref)
        .line_tail();
    return seq.result();
}

Match match_type_ref(NodeIndex node, Context& c, const Source& s, Pos p) {
    Match name = identifier(s, p);
    if (!name.matched) {
        return {false, p};
    }
    Pos at = name.end;
    // A "." belongs to the name only when another part follows it.
    while (s.is_byte(at, '.')) {
        Match part = identifier(s, at + 1);
        if (!part.matched) {
            break;
        }
        at = part.end;
    }
    Sequence seq(node, c, s, at);
    seq.maybe(array_ref);
    return seq.result();
}

Match match_array(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.inline_ws().literal("[").inline_ws().literal("]");
    return seq.result();
}

// ---- interfaces and type collections ----

Match match_interface(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.maybe(annotation_block_ref)
        .ws()
        .literal("interface")
        .ws()
        .rule(variable_name_ref)
        .ws()
        .rule(open_bracket_ref)
        .ws()
        .maybe(version_ref)
        .ws()
        .repeat_each_then_ws(
            std::array{method_ref, typedef_ref, structure_ref, attribute_ref, enumeration_ref})
        .ws()
        .rule(close_bracket_ref)
        .line_tail();
    return seq.result();
}

Match match_type_collection(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.maybe(annotation_block_ref)
        .ws()
        .literal("typeCollection")
        .inline_ws()
        .maybe(variable_name_ref)
        .ws()
        .rule(open_bracket_ref)
        .ws()
        .maybe(version_ref)
        .ws()
        .repeat_each_then_ws(std::array{typedef_ref, structure_ref, enumeration_ref})
        .rule(close_bracket_ref)
        .line_tail();
    return seq.result();
}

Match match_version(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.literal("version")
        .ws()
        .rule(open_bracket_ref)
        .ws()
        .rule(major_ref)
        .ws()
        .rule(minor_ref)
        .ws()
        .rule(close_bracket_ref)
        .line_tail();
    return seq.result();
}

Match match_major(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.literal("major").gap().rule(digits_ref).line_tail();
    return seq.result();
}

Match match_minor(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.literal("minor").gap().rule(digits_ref).line_tail();
    return seq.result();
}

// ---- members ----

Match match_attribute(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.maybe(annotation_block_ref)
        .ws()
        .literal("attribute")
        .gap()
        .rule(type_ref_ref)
        .gap()
        .rule(variable_name_ref)
        .line_tail();
    return seq.result();
}

Match match_method(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.maybe(annotation_block_ref)
        .ws()
        .literal("method")
        .ws()
        .rule(variable_name_ref)
        .ws()
        .rule(open_bracket_ref)
        .ws()
        .maybe(input_params_ref)
        .ws()
        .maybe(output_params_ref)
        .ws()
        .rule(close_bracket_ref)
        .line_tail();
    return seq.result();
}

Match parameter_block(std::string_view keyword, NodeIndex node, Context& c, const Source& s,
                      Pos p) {
    Sequence seq(node, c, s, p);
    seq.maybe(annotation_block_ref)
        .ws()
        .literal(keyword)
        .ws()
        .rule(open_bracket_ref)
        .repeat_ws_then(variable_declaration_ref)
        .ws()
        .rule(close_bracket_ref)
        .line_tail();
    return seq.result();
}

Match match_input_params(NodeIndex node, Context& c, const Source& s, Pos p) {
    return parameter_block("in", node, c, s, p);
}

Match match_output_params(NodeIndex node, Context& c, const Source& s, Pos p) {
    return parameter_block("out", node, c, s, p);
}

Match match_typedef(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.maybe(annotation_block_ref)
        .blanks()
        .literal("typedef")
        .gap()
        .rule(type_dec_ref)
        .gap()
        .literal("is")
        .gap()
        .rule(type_ref_ref)
        .line_tail();
    return seq.result();
}

Match match_structure(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.maybe(annotation_block_ref)
        .ws()
        .literal("struct")
        .inline_ws()
        .rule(type_dec_ref)
        .ws()
        .rule(open_bracket_ref)
        .repeat_ws_then(variable_declaration_ref)
        .ws()
        .rule(close_bracket_ref)
        .line_tail();
    return seq.result();
}

Match match_enumeration(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.maybe(annotation_block_ref)
        .ws()
        .literal("enumeration")
        .inline_ws()
        .rule(type_dec_ref)
        .ws()
        .rule(open_bracket_ref)
        .repeat_ws_then(enum_value_ref)
        .ws()
        .rule(close_bracket_ref)
        .line_tail();
    return seq.result();
}

Match match_enum_value(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.maybe(annotation_block_ref)
        .ws()
        .rule(variable_name_ref)
        .inline_ws()
        .maybe_group([&](Pos at) {
            Sequence value(node, c, s, at);
            value.literal("=").inline_ws().rule(number_ref);
            return value.result();
        })
        .inline_ws()
        .maybe_group([&](Pos at) { return s.match_byte(at, ','); })
        .line_tail();
    return seq.result();
}

Match match_variable_declaration(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.maybe(annotation_block_ref)
        .ws()
        .rule(type_ref_ref)
        .ws()
        .rule(variable_name_ref)
        .line_tail();
    return seq.result();
}

// ---- annotations ----

Match match_annotation_block(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.literal("<**")
        .blanks()
        .repeat_at_least_once([&](Pos at) {
            if (s.has_literal(at, "**>")) {
                return Match{false, at};
            }
            Match m = seq.invoke(annotation_ref, at);
            return m.matched ? Match{true, blanks(s, m.end)} : m;
        })
        .literal("**>")
        .ws();
    return seq.result();
}

Match match_annotation(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.literal("@")
        .rule(annotation_name_ref)
        .blanks()
        .literal(":")
        .rule(annotation_content_ref);
    return seq.result();
}

Match match_annotation_name(NodeIndex, Context&, const Source& s, Pos p) {
    Pos at = skip_class_run<name_start_byte>(s, p);
    return {at > p, at > p ? at : p};
}

Match match_annotation_content(NodeIndex, Context&, const Source& s, Pos p) {
    return {true, annotation_content_end(s, p)};
}

// ---- lexical rules ----

Match match_comment(NodeIndex, Context&, const Source& s, Pos p) {
    if (!s.has_literal(p, "//")) {
        return {false, p};
    }
    return {true, line_comment_end(s, p)};
}

Match match_multiline_comment(NodeIndex, Context&, const Source& s, Pos p) {
    if (!s.has_literal(p, "/*")) {
        return {false, p};
    }
    Pos end = block_comment_end(s, p);
    return end != 0 ? Match{true, end} : Match{false, p};
}

Match match_name(NodeIndex, Context&, const Source& s, Pos p) { return identifier(s, p); }

Match match_open_bracket(NodeIndex, Context&, const Source& s, Pos p) {
    return s.match_byte(p, '{');
}

Match match_close_bracket(NodeIndex, Context&, const Source& s, Pos p) {
    return s.match_byte(p, '}');
}

Match match_file_path(NodeIndex, Context&, const Source& s, Pos p) {
    if (!s.is_byte(p, '"')) {
        return {false, p};
    }
    Pos end = quoted_path_end(s, p);
    return end != 0 ? Match{true, end} : Match{false, p};
}

Match match_wildcard(NodeIndex, Context&, const Source& s, Pos p) {
    return s.match_literal(p, ".*");
}

Match match_number(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    return seq.first_of(std::array{hex_ref, binary_ref, float_ref, integer_ref}, p);
}

Match match_hex(NodeIndex, Context&, const Source& s, Pos p) {
    if (!s.has_literal(p, "0x")) {
        return {false, p};
    }
    Pos at = skip_hex_digits(s, p + 2);
    return at > p + 2 ? Match{true, at} : Match{false, p};
}

Match match_binary(NodeIndex, Context&, const Source& s, Pos p) {
    if (!s.has_literal(p, "0b")) {
        return {false, p};
    }
    Pos at = skip_binary_digits(s, p + 2);
    return at > p + 2 ? Match{true, at} : Match{false, p};
}

Match match_float(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.rule(sign_ref).inline_ws().rule(digits_ref).rule(fraction_ref).maybe(exponent_ref);
    return seq.result();
}

Match match_integer(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.rule(sign_ref).inline_ws().rule(digits_ref).maybe(exponent_ref);
    return seq.result();
}

Match match_sign(NodeIndex, Context&, const Source& s, Pos p) {
    if (s.is_byte(p, '+') || s.is_byte(p, '-')) {
        return {true, p + 1};
    }
    return {true, p};
}

Match match_digits(NodeIndex, Context&, const Source& s, Pos p) {
    Pos at = skip_digits(s, p);
    return at > p ? Match{true, at} : Match{false, p};
}

Match match_fraction(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.literal(".").rule(digits_ref);
    return seq.result();
}

Match match_exponent(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.inline_ws()
        .group([&](Pos at) {
            return s.is_byte(at, 'E') ? Match{true, at + 1} : s.match_byte(at, 'e');
        })
        .inline_ws()
        .rule(integer_ref);
    return seq.result();
}

constexpr std::array<RuleRef, rule_count> all_rules = {
    grammar_ref,           annotation_ref,       annotation_block_ref, annotation_content_ref,
    annotation_name_ref,   array_ref,            attribute_ref,        binary_ref,
    close_bracket_ref,     comment_ref,          digits_ref,           enum_value_ref,
    enumeration_ref,       exponent_ref,         file_path_ref,        float_ref,
    fraction_ref,          hex_ref,              import_model_ref,     import_namespace_ref,
    input_params_ref,      integer_ref,          interface_ref,        major_ref,
    method_ref,            minor_ref,            multiline_comment_ref, number_ref,
    open_bracket_ref,      output_params_ref,    package_ref,          sign_ref,
    structure_ref,         type_collection_ref,  type_dec_ref,         type_ref_ref,
    typedef_ref,           variable_declaration_ref, variable_name_ref, version_ref,
    wildcard_ref,
};

constexpr bool table_in_identifier_order() {
    for (std::size_t i = 0; i < all_rules.size(); ++i) {
        if (static_cast<std::size_t>(all_rules[i].rule) != i) {
            return false;
        }
    }
    return true;
}
static_assert(table_in_identifier_order());

// ---- first bytes ----

constexpr std::string_view name_start = "_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::string_view digit = "0123456789";
// What `ws`, `inline_ws` and `blanks` can begin with.
constexpr std::string_view ws_start = "/ \t\r\n";
constexpr std::string_view inline_ws_start = "/ \t\r";
constexpr std::string_view blank = " \t\r\n";

struct StartEntry {
    Rules rule;
    // The union of these; parts left out are empty.
    std::string_view bytes[3] = {};
};

// Each set follows the rule's leading elements: an optional or possibly
// empty element adds what follows it. `sign` and `annotation_content` can
// match empty anywhere and are never skipped.
constexpr StartEntry start_entries[] = {
    {Rules::Grammar, {ws_start, "p"}},
    {Rules::annotation, {"@"}},
    {Rules::annotation_block, {"<"}},
    {Rules::annotation_name, {name_start}},
    {Rules::array, {inline_ws_start, "["}},
    {Rules::attribute, {"<", ws_start, "a"}},
    {Rules::binary, {"0"}},
    {Rules::close_bracket, {"}"}},
    {Rules::comment, {"/"}},
    {Rules::digits, {digit}},
    {Rules::enum_value, {"<", ws_start, name_start}},
    {Rules::enumeration, {"<", ws_start, "e"}},
    {Rules::exponent, {inline_ws_start, "Ee"}},
    {Rules::file_path, {"\""}},
    {Rules::float_, {"+-", inline_ws_start, digit}},
    {Rules::fraction, {"."}},
    {Rules::hex, {"0"}},
    {Rules::import_model, {"i"}},
    {Rules::import_namespace, {"i"}},
    {Rules::input_params, {"<", ws_start, "i"}},
    {Rules::integer, {"+-", inline_ws_start, digit}},
    {Rules::interface, {"<", ws_start, "i"}},
    {Rules::major, {"m"}},
    {Rules::method, {"<", ws_start, "m"}},
    {Rules::minor, {"m"}},
    {Rules::multiline_comment, {"/"}},
    {Rules::number, {"+-", inline_ws_start, digit}},
    {Rules::open_bracket, {"{"}},
    {Rules::output_params, {"<", ws_start, "o"}},
    {Rules::package, {"p"}},
    {Rules::structure, {"<", ws_start, "s"}},
    {Rules::type_collection, {"<", ws_start, "t"}},
    {Rules::type_dec, {name_start}},
    {Rules::type_ref, {name_start}},
    {Rules::typedef_, {"<", blank, "t"}},
    {Rules::variable_declaration, {"<", ws_start, name_start}},
    {Rules::variable_name, {name_start}},
    {Rules::version, {"v"}},
    {Rules::wildcard, {"."}},
};

constexpr StartSets make_start_sets() {
    std::array<StartSet, rule_count> sets{};
    for (StartSet& set : sets) {
        set.bytes = {~0ULL, ~0ULL, ~0ULL, ~0ULL};
        set.can_be_empty = true;
    }
    for (const StartEntry& entry : start_entries) {
        std::array<std::uint64_t, 4> bytes{};
        for (const std::string_view& part : entry.bytes) {
            for (char c : part) {
                auto b = static_cast<unsigned char>(c);
                bytes[b >> 6U] |= std::uint64_t{1} << (b & 63U);
            }
        }
        sets[static_cast<std::size_t>(entry.rule)] = StartSet{bytes, false};
    }
    return StartSets(sets);
}

constexpr StartSets start_sets = make_start_sets();

}  // namespace

const StartSets& rule_start_sets() { return start_sets; }

RuleBody rule_body(Rules rule) {
    auto index = static_cast<std::size_t>(rule);
    expect(index < all_rules.size(), "unknown rule identifier");
    return all_rules[index].body;
}

Pos ws(NodeIndex node, Context& c, const Source& s, Pos p) { return skip_ws(node, c, s, p); }

Pos inline_ws(NodeIndex node, Context& c, const Source& s, Pos p) { return skip_inline_ws(node, c, s, p); }

Pos line_tail(NodeIndex node, Context& c, const Source& s, Pos p) { return skip_line_tail(node, c, s, p); }

Match gap(const Source& s, Pos p) {
    Pos at = skip_class_run<space_or_tab>(s, p);
    return at > p ? Match{true, at} : Match{false, p};
}

Pos blanks(const Source& s, Pos p) { return skip_class_run<space_or_tab | carriage_return | line_feed>(s, p); }

Match identifier(const Source& s, Pos p) {
    if (!is_name_start(s, p)) {
        return {false, p};
    }
    return {true, skip_name_rest(s, p + 1)};
}

}  // namespace velmora::parser
