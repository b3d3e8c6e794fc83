#include <gtest/gtest.h>

#include <string>

#include "collect/quote.hpp"

namespace velmora::collect {
namespace {

struct QuoteCase {
    std::string input;
    std::string text_form;
    std::string path_form;
};

TEST(QuotedForm, EscapesAndKeepsCharactersAsExpected) {
    const QuoteCase cases[] = {
        {"", R"("")", R"("")"},
        {"plain text", R"("plain text")", R"("plain text")"},
        {"back\\slash \"q\"", R"("back\\slash \"q\"")", R"("back\\slash \"q\"")"},
        {"a\nb\rc\td", R"("a\nb\rc\td")", R"("a\nb\rc\td")"},
        {std::string("nul\0end", 7), R"("nul\0end")", R"("nul\0end")"},
        {"it's", R"("it's")", R"("it\'s")"},
        {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")", R"("\u{1}\u{1f}\u{7f}")"},
        // combining acute accent and zero width space
        {"e\xCC\x81", R"("e\u{301}")", R"("e\u{301}")"},
        {"a\xE2\x80\x8B"
         "b",
         R"("a\u{200b}b")", R"("a\u{200b}b")"},
        // no-break space and a private-use character are not printable
        {"\xC2\xA0\xEE\x80\x80", R"("\u{a0}\u{e000}")", R"("\u{a0}\u{e000}")"},
        // printable letters outside ASCII stay as they are
        {"caf\xC3\xA9 \xE4\xB8\xAD", "\"caf\xC3\xA9 \xE4\xB8\xAD\"", "\"caf\xC3\xA9 \xE4\xB8\xAD\""},
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\"", "\"\xF0\x9F\x98\x80\""},
        // zero width non-joiner extends graphemes without being a mark
        {"\xE2\x80\x8C", R"("\u{200c}")", R"("\u{200c}")"},
    };
    for (const QuoteCase& c : cases) {
        EXPECT_EQ(quote_text(c.input), c.text_form) << c.input;
        EXPECT_EQ(quote_path(c.input), c.path_form) << c.input;
    }
}

TEST(QuotedForm, WritesBytesThatAreNotUtf8AsHex) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\xFF"
         "b",
         R"("a\xFFb")"},
        {"\xC3", R"("\xC3")"},  // cut short at the end
        {"\xE2\x82"
         "A",
         R"("\xE2\x82A")"},                             // cut short before ASCII
        {"\xC0\xAF", R"("\xC0\xAF")"},                  // overlong slash
        {"\xED\xA0\x80", R"("\xED\xA0\x80")"},          // surrogate
        {"\xF4\x90\x80\x80", R"("\xF4\x90\x80\x80")"},  // past U+10FFFF
        {"\x80\xC3\xA9", "\"\\x80\xC3\xA9\""},          // stray continuation, then é
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(quote_path(input), expected);
        // A text never holds such bytes from parsed input; it gets the same escapes.
        EXPECT_EQ(quote_text(input), expected);
    }
}

}  // namespace
}  // namespace velmora::collect
