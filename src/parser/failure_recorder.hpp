// What the exact engine tried and failed at the farthest position it
// reached. Only a second run over a refused text records this: the engine's
// ordinary runs carry no recorder and pay one untaken branch per failed
// literal and per memo miss.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "parser/rule_id.hpp"
#include "parser/source.hpp"

namespace velmora::parser {

// One thing the text could have held at a position: a keyword or piece of
// punctuation (`quoted`, shown between double quotes) or a plain name such
// as "a name" or "end of text". The text views static storage.
struct Expectation {
    std::string_view text;
    bool quoted;
    friend bool operator==(const Expectation&, const Expectation&) = default;
};

class FailureRecorder {
public:
    // The position and count of recorded items when a rule's body began.
    struct Mark {
        Pos farthest;
        std::size_t count;
        bool any;
    };

    explicit FailureRecorder(const Source& source) : length_(source.length()) {}

    Mark mark() const noexcept { return {farthest_, items_.size(), any_}; }

    // A literal of a rule body did not match at `position`.
    void literal_failed(Pos position, std::string_view literal) { add(position, {literal, true}); }
    // A run of spaces or tabs was required at `position`.
    void gap_failed(Pos position) { add(position, {"a space", false}); }
    // `rule` failed at `position`, where it began (`before` is the mark of
    // that moment). When nothing inside it reached past its start, what its
    // body recorded there gives way to the rule's own description: a method
    // is expected, not the optional annotation block a method may start with.
    void rule_failed(Rules rule, Pos position, Mark before, const Source& source);
    // The whole text was read up to `position`, where only its end could
    // stand.
    void end_expected(Pos position) { add(position, {"end of text", false}); }

    // A limit (nesting depth, native stack) stopped the run at `position`.
    void cut_at(Pos position) noexcept {
        if (!cut_) {
            cut_ = true;
            cut_position_ = position;
        }
    }
    bool cut() const noexcept { return cut_; }
    Pos cut_position() const noexcept { return cut_position_; }

    bool any() const noexcept { return any_; }
    Pos farthest() const noexcept { return farthest_; }
    const std::vector<Expectation>& expected() const noexcept { return items_; }

private:
    void add(Pos position, Expectation item);

    Pos length_;
    bool cut_ = false;
    Pos cut_position_ = 0;
    Pos farthest_ = 0;
    bool any_ = false;
    // What failed at `farthest_`, in the order first tried, without repeats;
    // the grammar bounds their number (a few dozen at most).
    std::vector<Expectation> items_;
};

}  // namespace velmora::parser
