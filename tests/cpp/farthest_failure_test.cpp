#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/own_stack.hpp"
#include "parser/farthest_failure.hpp"
#include "parse_test_support.hpp"
#include "test_data.hpp"

namespace velmora::parser {
namespace {

std::vector<std::string> shown(const FarthestFailure& failure) {
    std::vector<std::string> items;
    for (const Expectation& item : failure.expected) {
        items.push_back(item.quoted ? "'" + std::string(item.text) + "'" : std::string(item.text));
    }
    return items;
}

void discard(void*, std::string_view) {}

// The recording run of a text after the refusing run the roads make.
std::optional<FarthestFailure> farthest(std::string_view text) {
    return find_farthest_failure(text, parse_with_cutoff(text, FailureSink{discard, nullptr}));
}

TEST(FarthestFailure, NamesWhatFailedAtTheFarthestPosition) {
    struct Case {
        std::string text;
        Pos position;
        std::vector<std::string> expected;
    };
    const std::string head = "package a.b\ninterface X {\n";
    const Case cases[] = {
        {"", 0, {"'package'"}},
        {"  // only a comment\n", 20, {"'package'"}},
        {"\xEF\xBB\xBFpackage a\n", 0, {"'package'"}},
        {"package", 7, {"a space"}},
        {"package a.b\n}\n", 12, {"'import'", "'interface'", "'typeCollection'", "end of text"}},
        // A type name may end in "[]" wherever the grammar reads one.
        {"package a.b\nimport model x\n", 25, {"a quoted path", "'['"}},
        {"package a.b\nimport a.b\n", 22, {"'['", "'.*'"}},
        // What an optional annotation block could add is not listed.
        {head + "  metod m {}\n}\n",
         28,
         {"'version'", "'method'", "'typedef'", "'struct'", "'attribute'", "'enumeration'", "'}'"}},
        {head + "  method m { ]\n}\n", 39, {"'in'", "'out'", "'}'"}},
        {head + "  version { major 1 minor x }\n}\n", 52, {"a digit"}},
        {head + "  attribute UInt8\n}\n", 43, {"'['", "a space"}},
        {head + "  <** @a: b **> method m { in { UInt8 } }\n}\n", 64, {"'['", "a name"}},
        {head + "  <** a **> method m {}\n}\n", 32, {"'@'"}},
        {"package a.b\ntypeCollection T {\n  enumeration E { A = , B }\n}\n", 53, {"a number"}},
        // Bodies that read on to the end of the text for their closing mark.
        {head + "  /* open\n}\n", 38, {"'*/'"}},
        {"package a.b\nimport model \"foo\n", 30, {"'\"'"}},
        {head + "  <** @a: b\n}\n", 40, {"'@'", "'**>'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<FarthestFailure> failure = farthest(c.text);
        ASSERT_TRUE(failure.has_value());
        EXPECT_FALSE(failure->nested_too_deep);
        EXPECT_EQ(failure->position, c.position);
        EXPECT_EQ(shown(*failure), c.expected);
    }
}

// The recording run is the exact engine: it accepts what the parser accepts,
// and on a refused text it reaches at least the end the refusal line gives.
void check_agrees_with_the_parser(const std::string& text) {
    testing::Outcome outcome = testing::parse_capturing(text);
    std::optional<FarthestFailure> failure = farthest(text);
    ASSERT_EQ(failure.has_value(), !outcome.tree.has_value());
    if (failure) {
        const std::string printed_end = outcome.printed.substr(outcome.printed.find(", ") + 2);
        EXPECT_GE(failure->position, std::stoul(printed_end));
        EXPECT_LE(failure->position, text.size());
        EXPECT_FALSE(failure->expected.empty());
    }
}

TEST(FarthestFailure, AgreesWithTheParser) {
    for (const std::string& path : test_data::example_text_files()) {
        SCOPED_TRACE(path);
        const std::string text = test_data::read_file(path);
        check_agrees_with_the_parser(text);
        // A stray character; in a comment or an annotation it is accepted.
        for (std::size_t cut : {std::size_t{0}, text.size() / 3, text.size() / 2, text.size() - 2}) {
            SCOPED_TRACE(cut);
            check_agrees_with_the_parser(text.substr(0, cut) + "!" + text.substr(cut));
        }
    }
}

TEST(FarthestFailure, NestingPastTheBoundStopsTheRunAtTheCut) {
    std::string deep = "package a\ntypeCollection T {\n enumeration E { A = 1";
    const Pos first_exponent = static_cast<Pos>(deep.size());
    for (int i = 0; i < 3000; ++i) {
        deep += "e1";
    }
    deep += " }\n}\n";
    std::optional<FarthestFailure> failure = farthest(deep);
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->nested_too_deep);
    EXPECT_TRUE(failure->expected.empty());
    EXPECT_GT(failure->position, first_exponent);
    EXPECT_LT(failure->position, deep.size());
}

// A text nested deep in exponents and refused for a stray character on the
// next line.
std::string deep_then_stray(int exponents) {
    std::string text = "package a\ninterface I { enumeration E { A = 1";
    for (int i = 0; i < exponents; ++i) {
        text += "e1";
    }
    return text + " } }\n?\n";
}

struct Runs {
    Parsed refused;
    std::optional<FarthestFailure> failure;
};

// Both runs of `text` on a thread whose stack holds `stack_bytes`.
Runs runs_on_stack(const std::string& text, std::size_t stack_bytes) {
    Runs runs;
    auto both = [&] {
        runs.refused = parse_with_cutoff(text, FailureSink{discard, nullptr});
        runs.failure = find_farthest_failure(text, runs.refused);
    };
    EXPECT_TRUE(run_on_own_stack(stack_bytes, both));
    return runs;
}

// The recording run's frames are larger than the refusing run's. At the
// deepest nesting the refusing run reads on a small stack, the recording run
// must still find the stray character there; one level deeper, the refusing
// run's own stack cuts it, and that explains the refusal.
TEST(FarthestFailure, SmallStacksGiveThePlaceALargeOneGives) {
    for (std::size_t stack_kib : {128U, 256U}) {
        SCOPED_TRACE(::testing::Message() << stack_kib << " KiB");
        const std::size_t stack_bytes = stack_kib << 10;
        int read = 1;
        int cut = 1000;  // past the depth bound: refused by it on any stack
        while (cut - read > 1) {
            const int middle = (read + cut) / 2;
            const Runs runs = runs_on_stack(deep_then_stray(middle), stack_bytes);
            (runs.refused.cutoff == Cutoff::none ? read : cut) = middle;
        }
        ASSERT_LT(cut, 1000) << "the stack did not cut the refusing run";

        const std::string deepest = deep_then_stray(read);
        const Runs deepest_runs = runs_on_stack(deepest, stack_bytes);
        ASSERT_TRUE(deepest_runs.failure.has_value());
        EXPECT_FALSE(deepest_runs.failure->nested_too_deep);
        EXPECT_EQ(deepest_runs.failure->position, deepest.size() - 2);
        EXPECT_EQ(shown(*deepest_runs.failure),
                  (std::vector<std::string>{"'interface'", "'typeCollection'", "end of text"}));

        const std::string deeper = deep_then_stray(cut);
        const Runs deeper_runs = runs_on_stack(deeper, stack_bytes);
        ASSERT_EQ(deeper_runs.refused.cutoff, Cutoff::stack_limit);
        ASSERT_TRUE(deeper_runs.failure.has_value());
        EXPECT_TRUE(deeper_runs.failure->nested_too_deep);
        EXPECT_LT(deeper_runs.failure->position, deeper.size() - 2);
    }
}

// A recording run cut where the refusing run was not claims no cause: it
// falls back on the refusal line's place. (Here the refusing run's verdict
// is made up: a recording run cut by the depth bound stands for one that
// even the large stack could not hold.)
TEST(FarthestFailure, ACutTheRefusingRunDidNotMeetClaimsNoCause) {
    const std::string deep = deep_then_stray(3000);
    Parsed refused = parse_with_cutoff(deep, FailureSink{discard, nullptr});
    ASSERT_EQ(refused.cutoff, Cutoff::depth_bound);
    refused.cutoff = Cutoff::none;
    refused.outcome = {true, 10};
    std::optional<FarthestFailure> failure = find_farthest_failure(deep, refused);
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->nested_too_deep);
    EXPECT_EQ(failure->position, 10U);
    EXPECT_TRUE(failure->expected.empty());
}

}  // namespace
}  // namespace velmora::parser
