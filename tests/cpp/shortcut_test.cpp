// First-byte shortcuts must not change any outcome: the pruned tree and the
// refusal line are compared with the exact engine on real, generated, example
// and mutated texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "parse_test_support.hpp"
#include "test_data.hpp"
#include "parser/rules.hpp"
#include "parser/var_name.hpp"

namespace velmora::parser {
namespace {

using test_data::corpus_files;
using test_data::generated_texts;
using test_data::read_file;
using testing::flatten;
using testing::parse_capturing;

// Returns whether the text was accepted, for the callers' tallies.
bool expect_same_outcome(const std::string& text, const std::string& label) {
    auto exact = parse_capturing(text, ParseOptions{.shortcuts = false, .predict = false});
    auto fast = parse_capturing(text, ParseOptions{.shortcuts = true, .predict = false});
    EXPECT_EQ(fast.printed, exact.printed) << label;
    EXPECT_EQ(fast.tree.has_value(), exact.tree.has_value()) << label;
    if (fast.tree && exact.tree) {
        EXPECT_TRUE(flatten(*fast.tree) == flatten(*exact.tree)) << label << ": trees differ";
    }
    return exact.tree.has_value();
}

TEST(Shortcuts, StartSetsAdmitWhatRulesCanBeginWith) {
    Source text("/x");
    const Context sets(text, &rule_start_sets());
    // Only the rules that can match empty are admitted at the end.
    for (std::size_t i = 0; i < rule_count; ++i) {
        auto rule = static_cast<Rules>(i);
        bool nullable = rule == Rules::sign || rule == Rules::annotation_content;
        EXPECT_EQ(sets.may_begin(rule_bit(rule), text, 2), nullable) << rule_name(rule);
    }
    // A slash may open a comment wherever whitespace may stand first.
    for (Rules rule : {Rules::comment, Rules::multiline_comment, Rules::Grammar, Rules::interface,
                       Rules::exponent, Rules::integer, Rules::array}) {
        EXPECT_TRUE(sets.may_begin(rule_bit(rule), text, 0)) << rule_name(rule);
    }
    // A typedef skips only blanks before its keyword.
    EXPECT_FALSE(sets.may_begin(rule_bit(Rules::typedef_), text, 0));
}

TEST(Shortcuts, SkipEvaluationsButKeepEveryOutcome) {
    const std::string text =
        "package a.b // c\n"
        "interface I {\n"
        "  method m { in { UInt8[] v } out { /* none */ } }\n"
        "  enumeration E { A = - /* x */ 1.5e3, B }\n"
        "}\n";
    Source source(text);
    Context exact(source);
    Context fast(source, &rule_start_sets());
    Match exact_outcome = invoke_rule(Rules::Grammar, exact, 0, source, 0, rule_body(Rules::Grammar));
    Match fast_outcome = invoke_rule(Rules::Grammar, fast, 0, source, 0, rule_body(Rules::Grammar));
    EXPECT_EQ(fast_outcome.matched, exact_outcome.matched);
    EXPECT_EQ(fast_outcome.end, exact_outcome.end);
    EXPECT_LT(fast.store().size() * 2, exact.store().size()) << "most probes fail at their first byte";
    expect_same_outcome(text, "handwritten");
}

// Without shortcuts the engine makes more invocations, some nested below
// the deepest one the shortcuts make: an exponent probed after the last
// digit and its comment probes, an integer after a dangling «e». Around the
// depth bound each ending of a «1e1e1…» chain moves those differently; the
// bound must still cut the same texts in both modes.
TEST(Shortcuts, SameOutcomeAroundTheDepthBound) {
    int accepted = 0;
    int total = 0;
    for (const char* ending : {"", " ", "e", " e", "e+", "E-", "e/", "e1.", "\n"}) {
        for (std::size_t exponents = max_rule_depth / 2 - 12; exponents <= max_rule_depth / 2; ++exponents) {
            std::string chain = "1";
            for (std::size_t i = 0; i < exponents; ++i) {
                chain += "e1";
            }
            std::string text = "package a\ninterface I {\nenumeration E { A = " + chain + ending + " }\n}\n";
            accepted +=
                expect_same_outcome(text, std::to_string(exponents) + " exponents, ending «" + ending + "»")
                    ? 1
                    : 0;
            ++total;
        }
    }
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, total);
}

TEST(Shortcuts, SameTreesOnRealFiles) {
    auto paths = corpus_files();
    if (paths.empty()) {
        VELMORA_SKIP_WITHOUT_CORPUS("no real-world corpus: VELMORA_CORPUS_DIR names none");
    }
    int accepted = 0;
    for (const std::string& path : paths) {
        accepted += expect_same_outcome(read_file(path), path) ? 1 : 0;
    }
    // Both outcomes must be exercised, not only refusals.
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, static_cast<int>(paths.size()));
}

TEST(Shortcuts, SameTreesOnGeneratedFiles) {
    auto texts = generated_texts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_FALSE(texts[i].empty()) << "generated #" << i;
        EXPECT_TRUE(expect_same_outcome(texts[i], "generated #" + std::to_string(i)));
    }
}

TEST(Shortcuts, SameTreesOnExampleTexts) {
    auto paths = test_data::example_text_files();
    ASSERT_FALSE(paths.empty());
    int accepted = 0;
    for (const std::string& path : paths) {
        accepted += expect_same_outcome(read_file(path), path) ? 1 : 0;
    }
    // The refused examples include one the parser refuses.
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, static_cast<int>(paths.size()));
}

// Byte deletions, insertions of bytes that matter to the grammar, and
// duplicated slices, at deterministic pseudo-random places.
std::string mutate(const std::string& base, std::mt19937& random) {
    static const std::string inserts = "{}<>*/@:.\"\n\r\t -+0123456789eExbaz_[]=,";
    std::string text = base;
    auto place = [&](std::size_t limit) {
        return std::uniform_int_distribution<std::size_t>(0, limit)(random);
    };
    int edits = std::uniform_int_distribution<int>(1, 3)(random);
    for (int e = 0; e < edits && !text.empty(); ++e) {
        switch (std::uniform_int_distribution<int>(0, 2)(random)) {
        case 0: text.erase(place(text.size() - 1), 1 + place(2)); break;
        case 1: text.insert(place(text.size()), 1, inserts[place(inserts.size() - 1)]); break;
        default: {
            std::size_t from = place(text.size() - 1);
            std::string slice = text.substr(from, 1 + place(40));
            text.insert(place(text.size()), slice);
            break;
        }
        }
    }
    return text;
}

TEST(Shortcuts, SameTreesOnMutatedTexts) {
    // Generated texts, the examples (every construct, written by hand) and,
    // when at hand, every 20th real file, so that the mix holds annotations
    // and comments of many authors without running the whole corpus again.
    std::vector<std::string> bases = generated_texts();
    for (const std::string& path : test_data::example_text_files()) {
        bases.push_back(read_file(path));
    }
    auto paths = corpus_files();
    for (std::size_t i = 0; i < paths.size(); i += 20) {
        bases.push_back(read_file(paths[i]));
    }
    std::mt19937 random(20240601);
    int accepted = 0;
    int total = 0;
    for (std::size_t b = 0; b < bases.size(); ++b) {
        for (int m = 0; m < 60; ++m) {
            std::string text = mutate(bases[b], random);
            accepted +=
                expect_same_outcome(text, "base " + std::to_string(b) + " mutant " + std::to_string(m)) ? 1
                                                                                                        : 0;
            ++total;
        }
    }
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, total);
}

}  // namespace
}  // namespace velmora::parser
