// Whitespace and comments between the elements of a rule body. Comments are
// rules of their own: each one met is evaluated through the memo, and its
// raw node hangs under the running rule, the one whose body skips (the
// pruned tree leaves comments out).
#pragma once

#include <cstdint>

#include "parser/rules.hpp"
#include "parser/scan.hpp"
#include "parser/source.hpp"
#include "parser/var_name.hpp"

namespace velmora::parser {

// The comment probes go through `may_begin` first: with the first-byte
// shortcuts a probe where no comment can begin is a non-match without any
// trace, so runs of blanks (indentation) cost two table lookups per byte and
// no call. Without shortcuts every probe is recorded.
inline constexpr RuleMask comment_rules = rule_bit(Rules::multiline_comment) | rule_bit(Rules::comment);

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
        if (!scan::has_class(s, p, skipped)) {
            return p;
        }
        ++p;
    }
}

// The same, inline up to the first place where a comment may begin.
template <RuleMask probes, std::uint8_t skipped>
Pos skip_blanks_and_comments(NodeIndex node, Context& c, const Source& s, Pos p) {
    while (!c.may_begin(probes, s, p)) {
        if (!scan::has_class(s, p, skipped)) {
            return p;
        }
        ++p;
    }
    return skip_probing_comments<probes, skipped>(node, c, s, p);
}

// ( multiline_comment / comment / " " / "\t" / "\r" / "\n" )*
inline Pos skip_ws(NodeIndex node, Context& c, const Source& s, Pos p) {
    return skip_blanks_and_comments<comment_rules, scan::ws_bytes>(node, c, s, p);
}

// ( multiline_comment / comment / " " / "\t" / "\r" )*
inline Pos skip_inline_ws(NodeIndex node, Context& c, const Source& s, Pos p) {
    return skip_blanks_and_comments<comment_rules, scan::inline_ws_bytes>(node, c, s, p);
}

// ( comment / " " / "\t" / "\r" )*: the rest of a line.
inline Pos skip_line_tail(NodeIndex node, Context& c, const Source& s, Pos p) {
    return skip_blanks_and_comments<rule_bit(Rules::comment), scan::inline_ws_bytes>(node, c, s, p);
}

}  // namespace velmora::parser
