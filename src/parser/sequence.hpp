// The combinator rule bodies are written with: one chain of calls per rule,
// read like the rule's grammar line.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "common/fault.hpp"
#include "parser/rules.hpp"
#include "parser/scan.hpp"
#include "parser/skip.hpp"
#include "parser/source.hpp"
#include "parser/var_name.hpp"

namespace velmora::parser {

// The elements of one rule body, matched left to right from `start`. After
// the first required element that fails, later elements are not evaluated
// (no invocation, no node) and the sequence reports (false, start).
class Sequence {
public:
    Sequence(NodeIndex node, Context& context, const Source& source, Pos start)
        : node_(node), context_(context), source_(source), start_(start), at_(start) {}

    Match result() const { return ok_ ? Match{true, at_} : Match{false, start_}; }

    Match invoke(RuleRef callee, Pos position) const {
        return invoke_rule(callee.rule, context_, node_, source_, position, callee.body);
    }
    // The first alternative that matches at `position`, tried in order.
    template <std::size_t N>
    Match first_of(const std::array<RuleRef, N>& alternatives, Pos position) const {
        for (const RuleRef& alternative : alternatives) {
            if (Match m = invoke(alternative, position); m.matched) {
                return m;
            }
        }
        return {false, position};
    }
    Pos skip_ws(Pos position) const { return parser::skip_ws(node_, context_, source_, position); }

    Sequence& literal(std::string_view text) {
        if (!ok_) {
            return *this;
        }
        Match m = source_.match_literal(at_, text);
        if (!m.matched) {
            context_.literal_failed(at_, text);
        }
        return require(m);
    }
    Sequence& rule(RuleRef callee) { return ok_ ? require(invoke(callee, at_)) : *this; }
    Sequence& maybe(RuleRef callee) { return ok_ ? allow(invoke(callee, at_)) : *this; }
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
            at_ = scan::blanks(source_, at_);
        }
        return *this;
    }
    Sequence& gap() {
        if (!ok_) {
            return *this;
        }
        Match m = scan::gap(source_, at_);
        if (!m.matched) {
            context_.gap_failed(at_);
        }
        return require(m);
    }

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
    Sequence& repeat_ws_then(RuleRef callee) {
        return repeat([&](Pos position) {
            Match m = invoke(callee, skip_ws(position));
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

}  // namespace velmora::parser
