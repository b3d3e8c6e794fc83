/*
 * Matches each grammar rule at a given position and reports whether it matched and where it ended.
 * `rule_body` turns a rule's number into its function; composite bodies run a `Sequence` over
 * their node and reach other rules through `ref`, while leaf bodies scan the bytes directly and
 * ignore node and context. Both tables at the end expand the rule list in its own order, so a
 * `Rules` value is their index. A change to the leading elements of a body must be carried into
 * its start set in the list, or the rule can be skipped where it would match.
 */
#include "parser/rules.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "common/fault.hpp"
#include "parser/scan.hpp"
#include "parser/sequence.hpp"

namespace velmora::parser {

using namespace scan;

// ---- file level ----

Match match_grammar(NodeIndex node, Context& c, const Source& s, Pos p) {
    // The order is fixed: one required package, then imports, then interfaces and type
    // collections. No element asks for the end of the text, so a match may stop short of it, and
    // what follows the returned end was not read.
    Sequence seq(node, c, s, p);
    seq.ws()
        .rule(ref::package)
        .ws()
        .repeat_each_then_ws(std::array{ref::import_model, ref::import_namespace})
        .ws()
        .repeat_each_then_ws(std::array{ref::interface, ref::type_collection})
        .ws();
    return seq.result();
}

Match match_package(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.literal("package").gap().rule(ref::type_ref).line_tail();
    return seq.result();
}

Match match_import_model(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.literal("import").gap().literal("model").gap().rule(ref::file_path).line_tail();
    return seq.result();
}

Match match_import_namespace(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    // The wildcard is required, which keeps this rule apart from `import_model`: on `import model
    // "x"` the type reference takes `model`, then `.*` is missing and the rule fails. The start
    // sets cannot tell the two apart, as both begin with "i".
    seq.literal("import")
        .gap()
        .rule(ref::type_ref)
        .rule(ref::wildcard)
        .gap()
        .literal("from")
        .gap()
        .rule(ref::file_path)
        .line_tail();
    return seq.result();
}

Match match_type_ref(NodeIndex node, Context& c, const Source& s, Pos p) {
    Match name = identifier(s, p);
    if (!name.matched) {
        return {false, p};
    }
    // End of the longest dotted name so far. For `a.b.*` it goes from 1 to 3; the dot at 3 has no
    // name behind it, so the loop stops there and leaves `.*` to the wildcard of
    // `import_namespace`.
    Pos at = name.end;
    // A "." belongs to the name only when another part follows it.
    while (s.is_byte(at, '.')) {
        Match part = identifier(s, at + 1);
        if (!part.matched) {
            break;
        }
        at = part.end;
    }
    // Starts behind the name already scanned, not at `p`: only the optional array suffix is left
    // to match. That suffix may have blanks before it, so `UInt8 []` is one type reference.
    Sequence seq(node, c, s, at);
    seq.maybe(ref::array);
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
    seq.maybe(ref::annotation_block)
        .ws()
        .literal("interface")
        .ws()
        .rule(ref::variable_name)
        .ws()
        .rule(ref::open_bracket)
        .ws()
        .maybe(ref::version)
        .ws()
        .repeat_each_then_ws(std::array{ref::method, ref::typedef_, ref::structure, ref::attribute,
                                        ref::enumeration})
        .ws()
        .rule(ref::close_bracket)
        .line_tail();
    return seq.result();
}

Match match_type_collection(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    // Unlike an interface, a collection may go unnamed. Only inline space is skipped before the
    // name, so a name must not stand behind a bare line break: the name is then taken as absent,
    // and the bracket is looked for where the name stands.
    seq.maybe(ref::annotation_block)
        .ws()
        .literal("typeCollection")
        .inline_ws()
        .maybe(ref::variable_name)
        .ws()
        .rule(ref::open_bracket)
        .ws()
        .maybe(ref::version)
        .ws()
        .repeat_each_then_ws(std::array{ref::typedef_, ref::structure, ref::enumeration})
        .rule(ref::close_bracket)
        .line_tail();
    return seq.result();
}

Match match_version(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.literal("version")
        .ws()
        .rule(ref::open_bracket)
        .ws()
        .rule(ref::major)
        .ws()
        .rule(ref::minor)
        .ws()
        .rule(ref::close_bracket)
        .line_tail();
    return seq.result();
}

Match match_major(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.literal("major").gap().rule(ref::digits).line_tail();
    return seq.result();
}

Match match_minor(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.literal("minor").gap().rule(ref::digits).line_tail();
    return seq.result();
}

// ---- members ----

Match match_attribute(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.maybe(ref::annotation_block)
        .ws()
        .literal("attribute")
        .gap()
        .rule(ref::type_ref)
        .gap()
        .rule(ref::variable_name)
        .line_tail();
    return seq.result();
}

Match match_method(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    // Both parameter blocks are optional but their order is not: with `out` before `in`, the
    // output block matches, the closing bracket then meets `in`, and the method fails.
    seq.maybe(ref::annotation_block)
        .ws()
        .literal("method")
        .ws()
        .rule(ref::variable_name)
        .ws()
        .rule(ref::open_bracket)
        .ws()
        .maybe(ref::input_params)
        .ws()
        .maybe(ref::output_params)
        .ws()
        .rule(ref::close_bracket)
        .line_tail();
    return seq.result();
}

namespace {
// Shared body of the input and output blocks. It runs on the caller's node and is no rule itself,
// so the two keep their own nodes and no extra level appears in the tree. An empty pair of
// brackets is accepted.
Match parameter_block(std::string_view keyword, NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.maybe(ref::annotation_block)
        .ws()
        .literal(keyword)
        .ws()
        .rule(ref::open_bracket)
        .repeat_ws_then(ref::variable_declaration)
        .ws()
        .rule(ref::close_bracket)
        .line_tail();
    return seq.result();
}
}  // namespace

Match match_input_params(NodeIndex node, Context& c, const Source& s, Pos p) {
    return parameter_block("in", node, c, s, p);
}

Match match_output_params(NodeIndex node, Context& c, const Source& s, Pos p) {
    return parameter_block("out", node, c, s, p);
}

Match match_typedef(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    // Skips `blanks` where the other members use `ws`, which is why its start set lists `blank`
    // and has no "/". A comment between an annotation block and the keyword is still read, by the
    // `ws` that ends the block.
    seq.maybe(ref::annotation_block)
        .blanks()
        .literal("typedef")
        .gap()
        .rule(ref::type_dec)
        .gap()
        .literal("is")
        .gap()
        .rule(ref::type_ref)
        .line_tail();
    return seq.result();
}

namespace {
// A named type whose members stand between brackets: a structure or an
// enumeration.
Match member_block(std::string_view keyword, RuleRef member, NodeIndex node, Context& c, const Source& s,
                   Pos p) {
    Sequence seq(node, c, s, p);
    seq.maybe(ref::annotation_block)
        .ws()
        .literal(keyword)
        .inline_ws()
        .rule(ref::type_dec)
        .ws()
        .rule(ref::open_bracket)
        .repeat_ws_then(member)
        .ws()
        .rule(ref::close_bracket)
        .line_tail();
    return seq.result();
}
}  // namespace

Match match_structure(NodeIndex node, Context& c, const Source& s, Pos p) {
    return member_block("struct", ref::variable_declaration, node, c, s, p);
}

Match match_enumeration(NodeIndex node, Context& c, const Source& s, Pos p) {
    return member_block("enumeration", ref::enum_value, node, c, s, p);
}

Match match_enum_value(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.maybe(ref::annotation_block)
        .ws()
        .rule(ref::variable_name)
        .inline_ws()
        .maybe_group([&](Pos at) {
            // A second sequence on the same node, so the number becomes a child of the enum value
            // itself. It makes "=" and the number one optional unit: in `A = 3,` it covers offsets
            // 2 to 5, and the comma at 5 is left to the next group.
            Sequence value(node, c, s, at);
            value.literal("=").inline_ws().rule(ref::number);
            return value.result();
        })
        .inline_ws()
        .maybe_group([&](Pos at) { return s.match_byte(at, ','); })
        .line_tail();
    return seq.result();
}

Match match_variable_declaration(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.maybe(ref::annotation_block).ws().rule(ref::type_ref).ws().rule(ref::variable_name).line_tail();
    return seq.result();
}

// ---- annotations ----

Match match_annotation_block(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.literal("<**")
        .blanks()
        .repeat_at_least_once([&](Pos at) {
            // Ends the repeat at the closing mark without trying an annotation there. The blanks
            // after each annotation are skipped below, so this test stands right on the mark when
            // the block is over. `<** **>` holds no annotation and therefore fails.
            if (s.has_literal(at, "**>")) {
                return Match{false, at};
            }
            Match m = seq.invoke(ref::annotation, at);
            return m.matched ? Match{true, blanks(s, m.end)} : m;
        })
        .literal("**>")
        .ws();
    return seq.result();
}

Match match_annotation(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.literal("@").rule(ref::annotation_name).blanks().literal(":").rule(ref::annotation_content);
    return seq.result();
}

Match match_annotation_name(NodeIndex, Context&, const Source& s, Pos p) {
    Pos at = skip_class_run<name_start_byte>(s, p);
    return {at > p, at > p ? at : p};
}

Match match_annotation_content(NodeIndex, Context&, const Source& s, Pos p) {
    // Matches even when the content is empty, hence `anywhere` in the rule list.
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
    // An end of 0 means the comment is never closed. It cannot be a real end, since at least the
    // opening mark lies before that.
    return end != 0 ? Match{true, end} : Match{false, p};
}

Match match_name(NodeIndex, Context&, const Source& s, Pos p) { return identifier(s, p); }

Match match_open_bracket(NodeIndex, Context&, const Source& s, Pos p) { return s.match_byte(p, '{'); }

Match match_close_bracket(NodeIndex, Context&, const Source& s, Pos p) { return s.match_byte(p, '}'); }

Match match_file_path(NodeIndex, Context&, const Source& s, Pos p) {
    if (!s.is_byte(p, '"')) {
        return {false, p};
    }
    Pos end = quoted_path_end(s, p);
    // As with block comments, 0 stands for a missing end: a real one lies past the opening quote.
    return end != 0 ? Match{true, end} : Match{false, p};
}

Match match_wildcard(NodeIndex, Context&, const Source& s, Pos p) { return s.match_literal(p, ".*"); }

Match match_number(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    // The order decides the result, as the first match wins. `integer` would be content with the
    // "0" of `0x1F` or the "1" of `1.5`, so the longer forms come first; `float_` needs a fraction
    // and so lets `15` through to `integer`.
    return seq.first_of(std::array{ref::hex, ref::binary, ref::float_, ref::integer}, p);
}

Match match_hex(NodeIndex, Context&, const Source& s, Pos p) {
    if (!s.has_literal(p, "0x")) {
        return {false, p};
    }
    Pos at = skip_hex_digits(s, p + 2);
    // At least one digit must follow the prefix. `0x1F` ends at p + 4; a bare `0x` leaves `at` at
    // p + 2 and fails, after which `match_number` falls through to `integer` and matches just the
    // "0".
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
    // The fraction is required and needs a digit after its dot, so `5.` is no float.
    seq.rule(ref::sign).inline_ws().rule(ref::digits).rule(ref::fraction).maybe(ref::exponent);
    return seq.result();
}

Match match_integer(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.rule(ref::sign).inline_ws().rule(ref::digits).maybe(ref::exponent);
    return seq.result();
}

Match match_sign(NodeIndex, Context&, const Source& s, Pos p) {
    if (s.is_byte(p, '+') || s.is_byte(p, '-')) {
        return {true, p + 1};
    }
    // No sign is a match of length zero, so the number rules can demand `sign` and still accept
    // `5`. Pruning keeps only non-empty matches, so such a node does not reach the pruned tree.
    return {true, p};
}

Match match_digits(NodeIndex, Context&, const Source& s, Pos p) {
    Pos at = skip_digits(s, p);
    return at > p ? Match{true, at} : Match{false, p};
}

Match match_fraction(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    seq.literal(".").rule(ref::digits);
    return seq.result();
}

Match match_exponent(NodeIndex node, Context& c, const Source& s, Pos p) {
    Sequence seq(node, c, s, p);
    // Recursive: the integer brings its own sign, as in `2E-3`, and may carry a further exponent,
    // as in `1e2e3`. Each round consumes an "e" and a digit, so the recursion ends with the text.
    seq.inline_ws()
        .group([&](Pos at) { return s.is_byte(at, 'E') ? Match{true, at + 1} : s.match_byte(at, 'e'); })
        .inline_ws()
        .rule(ref::integer);
    return seq.result();
}

// ---- the tables of the rule list ----

namespace {

// The named parts of the start sets in the rule list.
constexpr std::string_view name_start = "_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::string_view digit = "0123456789";
// What `ws`, `inline_ws` and `blanks` can begin with.
constexpr std::string_view ws_start = "/ \t\r\n";
constexpr std::string_view inline_ws_start = "/ \t\r";
constexpr std::string_view blank = " \t\r\n";

// The bytes of all `parts`; a rule with such a set cannot match empty.
template <class... Parts>
constexpr StartSet starts(Parts... parts) {
    StartSet set;
    for (std::string_view part : {std::string_view(parts)...}) {
        for (char c : part) {
            // `char` may be signed; without the cast a byte from 0x80 up would give an index far
            // outside the set.
            auto b = static_cast<unsigned char>(c);
            // The upper two bits of the byte choose one of four 64-bit words, the lower six the
            // bit in it: "p" is 112, so word 1, bit 48.
            set.bytes[b >> 6U] |= std::uint64_t{1} << (b & 63U);
        }
    }
    return set;
}

// Every byte, and the end of the text.
constexpr StartSet anywhere{{~0ULL, ~0ULL, ~0ULL, ~0ULL}, true};

constexpr StartSet listed_start_sets[] = {
#define VELMORA_RULE_START_SET(id, body, start_set) start_set,
    VELMORA_RULES(VELMORA_RULE_START_SET)
#undef VELMORA_RULE_START_SET
};
static_assert(std::size(listed_start_sets) == rule_count);

constexpr StartSets start_sets{std::to_array(listed_start_sets)};

// Two entries may name the same function: `type_dec` and `variable_name` both use `match_name`.
constexpr RuleBody listed_bodies[] = {
#define VELMORA_RULE_BODY_ENTRY(id, body, start_set) body,
    VELMORA_RULES(VELMORA_RULE_BODY_ENTRY)
#undef VELMORA_RULE_BODY_ENTRY
};
static_assert(std::size(listed_bodies) == rule_count);

}  // namespace

const StartSets& rule_start_sets() { return start_sets; }

RuleBody rule_body(Rules rule) {
    auto index = static_cast<std::size_t>(rule);
    // `Rules` is one byte wide and can hold values past the last rule, which would read beyond the
    // table.
    expect(index < rule_count, "unknown rule identifier");
    return listed_bodies[index];
}

}  // namespace velmora::parser
