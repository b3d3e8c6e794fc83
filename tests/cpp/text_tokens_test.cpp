#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collect/text_tokens.hpp"

namespace velmora::collect {
namespace {

using namespace std::string_literals;

// Each token as "text" with '^' before it when it starts its line and its
// indentation after a '/'.
std::vector<std::string> read_all(std::string_view text, bool* unclosed = nullptr) {
    TextTokens tokens(text);
    TextToken token{};
    std::vector<std::string> shown;
    while (tokens.next(token)) {
        std::string item = token.starts_line ? "^" : "";
        item += text.substr(token.begin, token.end - token.begin);
        if (token.starts_line) {
            item += '/' + std::to_string(token.indent);
        }
        if (token.kind == TextToken::Kind::OpenPath) {
            item += " (open)";
        }
        shown.push_back(item);
    }
    if (unclosed != nullptr) {
        *unclosed = tokens.unclosed_comment();
    }
    return shown;
}

TEST(TextTokens, ReadsTokensAndTheLayoutOfTheirLines) {
    struct Case {
        std::string text;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"struct S {\n  UInt8[] a // note\n}", {"^struct/0", "S", "{", "^UInt8/2", "[", "]", "a", "^}/0"}},
        // A broken number stays one token; a path closed on its line is one.
        {"  V = 0x1G.5\nimport model \"a b.fidl\"",
         {"^V/2", "=", "0x1G.5", "^import/0", "model", "\"a b.fidl\""}},
        // An annotation block is one token; a comment is none, and what
        // follows the line a comment or annotation closes on starts no line.
        {"\t<** @a: x\n **> x\n/* a\n */ y\n/* b */ z", {"^<** @a: x\n **>/1", "x", "y", "^z/8"}},
        // A path open at the line's end runs to it.
        {"import model \"a.fidl\n  x", {"^import/0", "model", "\"a.fidl (open)", "^x/2"}},
        {"a\r\n\r\n  b\0c"s, {"^a/0", "^b/2", std::string(1, '\0'), "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_all(c.text), c.tokens);
    }
}

TEST(TextTokens, TellsOfACommentOrAnnotationNeverClosed) {
    for (const std::string text : {"a /* b", "a <** @x: y *>", "a /* b */ <**"}) {
        bool unclosed = false;
        read_all(text, &unclosed);
        EXPECT_TRUE(unclosed) << text;
    }
    bool unclosed = true;
    read_all("a /* b */ <** @x: y **> // z", &unclosed);
    EXPECT_FALSE(unclosed);
}

}  // namespace
}  // namespace velmora::collect
