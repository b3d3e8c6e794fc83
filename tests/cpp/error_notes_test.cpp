#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "collect/error_notes.hpp"

namespace velmora::collect {
namespace {

TEST(ErrorNotes, PlacesCountCharactersAndLineFeeds) {
    struct Case {
        std::string text;
        std::size_t offset;
        std::size_t index, line, column;
    };
    // Offsets count bytes, while index and column count characters; index starts at 0, line and
    // column at 1. In the mixed-width row, offset 12 exceeds the 11 bytes and stops at the end: 7
    // characters, 3 of them after the line feed, hence column 4.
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

// Long texts are counted sixteen bytes and 4 KiB at a time: places past
// those edges, in texts that fill every lane of a count, agree with a count
// byte by byte.
TEST(ErrorNotes, PlacesInLongTextsAgreeWithACountByteByByte) {
    auto naive = [](std::string_view text, std::size_t offset) {
        TextPlace place{0, 1, 1};
        for (std::size_t at = 0; at < offset; ++at) {
            const bool starts_character = (static_cast<unsigned char>(text[at]) & 0xC0U) != 0x80U;
            place.index += starts_character ? 1 : 0;
            if (text[at] == '\n') {
                ++place.line;
                place.column = 1;
            } else if (starts_character) {
                ++place.column;
            }
        }
        return place;
    };
    // Twelve bytes a round, so that the pieces fall across every edge.
    const char* const pieces[] = {"a", "\xC3\xA9", "a", "\xF0\x9F\x98\x80", "\n", "\xDF\xBF", "a"};
    std::string mixed;
    for (std::size_t i = 0; mixed.size() < 20000; ++i) {
        mixed += pieces[i % std::size(pieces)];
    }
    std::string one_line_mixed = mixed;
    std::ranges::replace(one_line_mixed, '\n', ' ');
    std::string repeated_emoji;
    for (int i = 0; i < 3000; ++i) {
        repeated_emoji += "\xF0\x9F\x98\x80";
    }
    const std::string texts[] = {std::string(12000, '\n'), repeated_emoji, mixed, one_line_mixed,
                                 std::string(9000, 'a') + "\n" + std::string(9000, 'b')};
    for (const std::string& text : texts) {
        for (std::size_t offset :
             {std::size_t{15}, std::size_t{16}, std::size_t{17}, std::size_t{4079}, std::size_t{4080},
              std::size_t{4095}, std::size_t{4096}, std::size_t{4097}, std::size_t{8193}, std::size_t{9001},
              std::size_t{9002}, text.size() - 1, text.size()}) {
            SCOPED_TRACE(testing::Message() << text.size() << "-byte text at " << offset);
            const TextPlace place = place_in(text, offset);
            const TextPlace expected = naive(text, offset);
            EXPECT_EQ(place.index, expected.index);
            EXPECT_EQ(place.line, expected.line);
            EXPECT_EQ(place.column, expected.column);
        }
    }
}

// A long line shows a window of `excerpt_width` characters around the
// column, each cut side marked, the caret still under its character.
TEST(ErrorNotes, LongLinesAreCutAroundTheColumn) {
    // A repeating alphabet makes a window shifted by a few characters show different text.
    std::string line;
    for (int i = 0; i < 300; ++i) {
        line += static_cast<char>('a' + i % 26);
    }
    struct Case {
        std::size_t column;
        std::size_t first, last;
    };
    // Column 150 gets 40 characters before it, 110 to 190. Near either end the window slides to
    // stay 80 wide, so 295 gives 220 to 300.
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
        // The ellipsis takes one place on screen despite its three bytes: column 150 needs 150 -
        // 110 + 1 = 41 spaces.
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
    // The tab is repeated in the caret line, keeping the caret under "b" at any tab width.
    EXPECT_EQ(note, "f:1:9: x\n    a\uFFFD[2J\uFFFD\uFFFD\tb\n           \t^");
    // The empty last line is not shown.
    EXPECT_EQ(placed_note("f", "a\n", 2, "x"), "f:2:1: x");
}

// Every control, format and separator character is one U+FFFD, so the caret
// after it stays under its character; other characters stay as they are.
TEST(ErrorNotes, ShownLinesHideEveryControlFormatAndSeparatorCharacter) {
    const std::pair<std::string, std::string> cases[] = {
        {"\xC2\x9B", "\uFFFD"},          // U+009B, an 8-bit CSI
        {"\xC2\x9D", "\uFFFD"},          // U+009D, an 8-bit OSC
        {"\xC2\x85", "\uFFFD"},          // U+0085, next line
        {"\xC2\xAD", "\uFFFD"},          // U+00AD, soft hyphen (Cf)
        {"\xD8\x80", "\uFFFD"},          // U+0600, Arabic number sign (Cf)
        {"\xE2\x80\x8F", "\uFFFD"},      // U+200F, right-to-left mark
        {"\xE2\x80\xAE", "\uFFFD"},      // U+202E, right-to-left override
        {"\xE2\x81\xA6", "\uFFFD"},      // U+2066, left-to-right isolate
        {"\xE2\x80\xA8", "\uFFFD"},      // U+2028, line separator
        {"\xE2\x80\xA9", "\uFFFD"},      // U+2029, paragraph separator
        {"\xEF\xBB\xBF", "\uFFFD"},      // U+FEFF, byte order mark
        {"\xF3\xA0\x80\x81", "\uFFFD"},  // U+E0001, language tag
        {"\xC2\xA0", "\xC2\xA0"},        // no-break space: a blank
        {"\xC3\xA9", "\xC3\xA9"},        // a letter
        {"\xCC\x81", "\xCC\x81"},        // a combining mark: no control
    };
    for (const auto& [character, shown] : cases) {
        SCOPED_TRACE(character);
        EXPECT_EQ(placed_note("f", "a" + character + character + "b?\n", 1 + 2 * character.size() + 1, "x"),
                  "f:1:5: x\n    a" + shown + shown + "b?\n        ^");
    }
}

// The carriage return before a line feed (or ending the text) is not shown,
// but a place past it is one column farther, and so is the caret.
TEST(ErrorNotes, CaretStaysUnderTheColumnPastALineEndingCarriageReturn) {
    const std::string line(150, 'a');
    const std::string window = "\u2026" + std::string(80, 'a');  // the line's last 80 characters
    const std::tuple<std::string, std::size_t, std::string> cases[] = {
        {"ab\r\ncd", 3, "f:1:4: x\n    ab\n       ^"},  // at the line feed
        {"ab\r", 3, "f:1:4: x\n    ab\n       ^"},      // at the end of the text
        {"\t\xC3\xA9\r\n", 4, "f:1:4: x\n    \t\xC3\xA9\n    \t  ^"},
        {line + "\r\n", 151, "f:1:152: x\n    " + window + "\n     " + std::string(81, ' ') + "^"},
        {line + "\r\n", 150, "f:1:151: x\n    " + window + "\n     " + std::string(80, ' ') + "^"},
        {"a\n\r\n", 3, "f:2:2: x"},  // a line of nothing but the carriage return is not shown
    };
    for (const auto& [text, offset, note] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(placed_note("f", text, offset, "x"), note);
    }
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
    // Six items are listed in full; a seventh leaves five listed and two counted.
    EXPECT_EQ(
        first_line(
            {{"1", true}, {"2", true}, {"3", true}, {"4", true}, {"5", true}, {"6", true}, {"7", true}}),
        "<string>:1:2: expected \"1\", \"2\", \"3\", \"4\", \"5\" or 2 others");
    // Position 2 equals the text's length, which adds "at end of text" and puts the caret just
    // past "b".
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
