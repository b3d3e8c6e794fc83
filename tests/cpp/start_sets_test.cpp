// The start sets of the rule list against the rule bodies: the bytes a rule
// can begin a match with must be exactly the bytes its start set lists. A
// set too narrow would make the shortcuts (and the predictive path, which
// asks them too) skip a match; one too wide only costs time, but it means
// the list no longer says what the body does.
#include <gtest/gtest.h>

#include <bitset>
#include <string>
#include <vector>

#include "parser/rule_id.hpp"
#include "parser/rules.hpp"
#include "parser/var_name.hpp"

namespace velmora::parser {
namespace {

// A text each rule matches from its first byte, for every kind of first
// element: keywords, names, digits, signs and punctuation.
const std::vector<std::string> matched_texts = {
    "package a\n",
    "@a: b",
    "<** @a: b **>",
    "ab",
    "[]",
    "attribute T v",
    "0b1",
    "}",
    "// c",
    "1",
    "A = 1",
    "enumeration E { }",
    "e1",
    "E1",
    "\"x\"",
    "1.5",
    "+1.5",
    "-1.5",
    ".5",
    "0x1",
    "import model \"x\"",
    "import a.* from \"x\"",
    "in { }",
    "+1",
    "-1",
    "interface I { }",
    "major 1",
    "method m { }",
    "minor 1",
    "/* c */",
    "{",
    "out { }",
    "struct S { }",
    "typeCollection { }",
    "T",
    "typedef T is U",
    "T v",
    "version { major 1 minor 0 }",
    ".*",
};

// What may stand in front of a rule's first element, after its first byte:
// the rest of a blank, of either comment, or of an annotation block.
const std::vector<std::string> lead_ins = {"", " ", "* c */", "/ c\n", "** @a: b **> "};

bool matches(Rules rule, const std::string& text) {
    Source source(text);
    // No shortcuts: every invocation inside the body runs in full.
    Context context(source, nullptr);
    return invoke_rule(rule, context, 0, source, 0, rule_body(rule)).matched;
}

// Index 256 stands for the end of the text.
using ByteSet = std::bitset<257>;

// The bytes (and the end) at which `rule` matches one of the texts, its
// first byte replaced or put in front of it after a lead-in.
ByteSet bytes_that_begin_a_match(Rules rule) {
    ByteSet found;
    found[256] = matches(rule, "");
    for (unsigned b = 0; b < 256; ++b) {
        const std::string first(1, static_cast<char>(b));
        for (const std::string& text : matched_texts) {
            if (found[b]) {
                break;
            }
            found[b] = matches(rule, first + text.substr(1));
            for (const std::string& lead_in : lead_ins) {
                found[b] = found[b] || matches(rule, first + lead_in + text);
            }
        }
    }
    return found;
}

ByteSet listed_start_set(Rules rule) {
    ByteSet listed;
    const StartSets::ByByte& by_byte = rule_start_sets().by_byte();
    for (unsigned b = 0; b < 257; ++b) {
        listed[b] = (by_byte[b] & rule_bit(rule)) != 0;
    }
    return listed;
}

std::string shown(const ByteSet& bytes) {
    std::string out;
    for (unsigned b = 0; b < 257; ++b) {
        if (!bytes[b]) {
            continue;
        }
        if (b == 256) {
            out += " <end>";
        } else if (b > ' ' && b < 127) {
            out += " ";
            out += static_cast<char>(b);
        } else {
            out += " \\x" + std::to_string(b);
        }
    }
    return out.empty() ? " (none)" : out;
}

TEST(StartSets, EachRuleBeginsAMatchAtExactlyItsListedBytes) {
    for (std::size_t index = 0; index < rule_count; ++index) {
        const auto rule = static_cast<Rules>(index);
        const ByteSet found = bytes_that_begin_a_match(rule);
        const ByteSet listed = listed_start_set(rule);
        EXPECT_EQ(found & ~listed, ByteSet())
            << rule_name(rule)
            << ": matches begin at bytes its start set leaves out:" << shown(found & ~listed);
        EXPECT_EQ(listed & ~found, ByteSet())
            << rule_name(rule) << ": its start set lists bytes no match begins at:" << shown(listed & ~found);
    }
}

}  // namespace
}  // namespace velmora::parser
