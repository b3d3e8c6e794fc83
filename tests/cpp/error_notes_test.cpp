#include <gtest/gtest.h>

#include <string>

#include "collect/error_notes.hpp"

namespace velmora::collect {
namespace {

TEST(ErrorNotes, PlacesCountCharactersAndLineFeeds) {
    struct Case {
        std::string text;
        std::size_t offset;
        std::size_t index, line, column;
    };
    const Case cases[] = {
        {"", 0, 0, 1, 1},
        {"abc", 3, 3, 1, 4},
        {"a\nb", 2, 2, 2, 1},
        {"a\r\nb", 3, 3, 2, 1},
        {"a\rb", 2, 2, 1, 3},  // a lone carriage return is no line break
        {"\xC3\xA9t\xC3\xA9\n\xE2\x82\xAC x", 12, 7, 2, 4},
        {"\xF0\x9F\x98\x80!", 4, 1, 1, 2},
        {"ab", 9, 2, 1, 3},  // past the end: the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextPlace place = place_in(c.text, c.offset);
        EXPECT_EQ(place.index, c.index);
        EXPECT_EQ(place.line, c.line);
        EXPECT_EQ(place.column, c.column);
    }
}

// A long line shows a window of `excerpt_width` characters around the
// column, each cut side marked, the caret still under its character.
TEST(ErrorNotes, LongLinesAreCutAroundTheColumn) {
    std::string line;
    for (int i = 0; i < 300; ++i) {
        line += static_cast<char>('a' + i % 26);
    }
    struct Case {
        std::size_t column;
        std::size_t first, last;
    };
    const Case cases[] = {{0, 0, 80}, {10, 0, 80}, {150, 110, 190}, {295, 220, 300}, {300, 220, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const std::string note = placed_note("f", line + "\n", c.column, "x");
        const std::string head = "f:1:" + std::to_string(c.column + 1) + ": x\n    ";
        std::string shown = c.first > 0 ? "\u2026" : "";
        shown += line.substr(c.first, c.last - c.first);
        if (c.last < line.size()) {
            shown += "\u2026";
        }
        const std::string caret(c.column - c.first + (c.first > 0 ? 1 : 0), ' ');
        EXPECT_EQ(note, head + shown + "\n    " + caret + "^");
    }
    // Short enough lines stay whole.
    const std::string whole(longest_line_shown, 'z');
    EXPECT_EQ(placed_note("f", whole, 99, "x"),
              "f:1:100: x\n    " + whole + "\n    " + std::string(99, ' ') + "^");
}

TEST(ErrorNotes, ShownLinesHoldNoControlCharactersOrInvalidBytes) {
    const std::string note = placed_note("f", "a\x1B[2J\x7F\xFF\tb\r\n", 8, "x");
    EXPECT_EQ(note, "f:1:9: x\n    a\uFFFD[2J\uFFFD\uFFFD\tb\n           \t^");
    // The empty last line is not shown.
    EXPECT_EQ(placed_note("f", "a\n", 2, "x"), "f:2:1: x");
}

TEST(ErrorNotes, ExpectedItemsAreQuotedAndListedAsAHandful) {
    using parser::Expectation;
    EXPECT_EQ(shown_expectations({{"}", true}, {"a name", false}, {"\"", true}}),
              (std::vector<std::string>{"\"}\"", "a name", "'\"'"}));
    auto first_line = [](std::vector<Expectation> expected) {
        const std::string note =
            refusal_details(std::nullopt, "ab", parser::FarthestFailure{1, std::move(expected), false}).note;
        return note.substr(0, note.find('\n'));
    };
    EXPECT_EQ(first_line({}), "<string>:1:2: unexpected text");
    EXPECT_EQ(first_line({{"a", true}, {"b", false}}), "<string>:1:2: expected \"a\" or b");
    EXPECT_EQ(first_line({{"1", true}, {"2", true}, {"3", true}, {"4", true}, {"5", true}, {"6", true}}),
              "<string>:1:2: expected \"1\", \"2\", \"3\", \"4\", \"5\" or \"6\"");
    EXPECT_EQ(
        first_line(
            {{"1", true}, {"2", true}, {"3", true}, {"4", true}, {"5", true}, {"6", true}, {"7", true}}),
        "<string>:1:2: expected \"1\", \"2\", \"3\", \"4\", \"5\" or 2 others");
    const ErrorDetails at_end =
        refusal_details(std::string("d/f.fidl"), "ab", parser::FarthestFailure{2, {{"}", true}}, false});
    EXPECT_EQ(at_end.note, "d/f.fidl:1:3: expected \"}\" at end of text\n    ab\n      ^");
    EXPECT_EQ(at_end.filename, "d/f.fidl");
    ASSERT_TRUE(at_end.place.has_value());
    EXPECT_EQ(at_end.place->expected, std::vector<std::string>{"\"}\""});
}

TEST(ErrorNotes, ModelErrorsCarryTheirPlaceAndTheFirstDefinition) {
    // "x" defined on line 2 (column 2, after a two-byte character), again on line 3.
    const std::string text = "s {\n\xC3\xA9x\n  x\n}";
    const std::string_view view = text;
    const FidlError repeated =
        FidlError::duplicate_field("x").found_at(view.substr(10, 1), view.substr(6, 1));
    const std::optional<ErrorDetails> details = model_error_details(repeated, std::string("f.fidl"), text);
    ASSERT_TRUE(details.has_value());
    ASSERT_TRUE(details->place.has_value());
    EXPECT_EQ((std::vector<std::size_t>{details->place->index, details->place->line, details->place->column}),
              (std::vector<std::size_t>{9, 3, 3}));
    EXPECT_TRUE(details->place->expected.empty());
    EXPECT_EQ(details->filename, "f.fidl");
    ASSERT_EQ(details->related.size(), 1U);
    const ErrorDetails::Related& first = details->related[0];
    EXPECT_EQ((std::vector<std::size_t>{first.index, first.line, first.column}),
              (std::vector<std::size_t>{5, 2, 2}));
    EXPECT_EQ(first.message, "first defined here");
    EXPECT_NE(details->note.find("f.fidl:2:2: first defined here"), std::string::npos);

    // An error with one place has no further ones.
    const FidlError number = FidlError::integer_conversion("x").found_at(view.substr(10, 1));
    const std::optional<ErrorDetails> alone = model_error_details(number, std::nullopt, text);
    ASSERT_TRUE(alone.has_value() && alone->place.has_value());
    EXPECT_EQ(alone->place->line, 3U);
    EXPECT_TRUE(alone->related.empty());
}

}  // namespace
}  // namespace velmora::collect
