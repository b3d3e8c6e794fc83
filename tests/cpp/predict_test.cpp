// The predictive path must give exactly the exact engine's pruned tree for
// every text it accepts, and give up on every other text, leaving the verdict
// and the refusal line to the exact engine. Compared on handwritten texts,
// the real corpus, generated files and many mutated texts.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "parse_test_support.hpp"
#include "test_data.hpp"
#include "parser/predict.hpp"

namespace velmora::parser {
namespace {

using test_data::corpus_files;
using test_data::generated_texts;
using test_data::read_file;
using testing::FlatNode;
using testing::flatten;
using testing::parse_capturing;

std::string describe(const FlatNode& n) {
    std::ostringstream out;
    out << "#" << n.index << " " << rule_name(n.rule) << " " << n.start << ".." << n.end << " under #"
        << n.parent;
    return out.str();
}

// The first row where two flattened trees differ, or "" when they are equal.
std::string first_difference(const std::vector<FlatNode>& got, const std::vector<FlatNode>& want) {
    for (std::size_t i = 0; i < got.size() && i < want.size(); ++i) {
        if (!(got[i] == want[i])) {
            return "predicted " + describe(got[i]) + ", exact " + describe(want[i]);
        }
    }
    if (got.size() != want.size()) {
        return "predicted " + std::to_string(got.size()) + " nodes, exact " + std::to_string(want.size());
    }
    return "";
}

struct Verdict {
    bool accepted;   // by the exact engine
    bool predicted;  // the predictive path did not give up
};

// The driver prints the same line and gives the same tree with and without
// the predictive path; the path itself accepts only what the exact engine
// accepts, with the exact engine's tree.
Verdict expect_same_as_exact(const std::string& text, const std::string& label) {
    auto exact = parse_capturing(text, ParseOptions{.predict = false});
    auto driven = parse_capturing(text);
    EXPECT_EQ(driven.printed, exact.printed) << label;
    EXPECT_EQ(driven.tree.has_value(), exact.tree.has_value()) << label;
    Source source(text);
    std::optional<Publisher> predicted = predict(source);
    if (predicted) {
        EXPECT_TRUE(exact.tree.has_value())
            << label << ": the predictive path accepted a text the exact engine refuses with "
            << exact.printed;
        if (exact.tree) {
            EXPECT_EQ(first_difference(flatten(*predicted), flatten(*exact.tree)), "") << label;
        }
    }
    if (driven.tree && exact.tree) {
        EXPECT_EQ(first_difference(flatten(*driven.tree), flatten(*exact.tree)), "") << label;
    }
    return {exact.tree.has_value(), predicted.has_value()};
}

std::string exponent_chain(std::size_t exponents) {
    std::string chain = "1";
    for (std::size_t i = 0; i < exponents; ++i) {
        chain += "e1";
    }
    return chain;
}

std::string in_interface(const std::string& members) {
    return "package a\ninterface I {\n" + members + "\n}\n";
}

// Accepted texts whose trees show the engine's peculiarities: comments
// wherever a whitespace skip meets them (twice before a closing bracket of a
// repetition; the tree leaves them out, but not their bytes from the spans),
// empty matches left out, failed optional parts that leave their comments to
// the next skip, keywords running into names.
const std::vector<std::string> accepted_texts = {
    "package a\n",
    "package a.b // c",
    "  /* lead */ package a.b.c // c\r\n",
    "package a\nimport model \"x.fidl\" // c\nimport a.b.* from \"y.fidl\"\nimport model.x.* from \"z\"\n",
    "package a\nimport model \"\xc3\xa9\n.fidl\"\n",
    in_interface("struct S { UInt8 a /* c */ }"),
    in_interface("struct S { // only\n}"),
    in_interface("struct S {\n  UInt8 a // tail\n  /* between */ UInt16 b\n  // last\n}"),
    in_interface("enumeration E { A /* c */ }\nenumeration F { // c\n}"),
    in_interface("method m { in { UInt8 a /* c */ } out { /* none */ } /* after */ }"),
    in_interface("method m { <** @a: b **> out { UInt8 x } }"),
    in_interface("method m { <** @a: b **> /* c */ in { } <** @c: d **> out { } }"),
    in_interface("enumeration E { A = 0x1F, B = 0b101 C = -3, D = + /* c */ 1.5e-3, E = 2 e 4 F }"),
    in_interface("enumeration E { A = 0xg B = 0X10 C = 1 /* c */ , D = 1e1e+1 E = 7.0 // c\n}"),
    in_interface("enumeration E { A = 1 eB, C = 2 e /* c */ - 3 }"),
    in_interface("enumeration E { A = " + exponent_chain(max_predicted_exponents) + " }"),
    in_interface("attribute UInt8 /* c */ [ /* d */ ] v\nattribute a.b.C w // c\r\n"),
    in_interface("struct S { UInt8 /* c */ v\n  T\t[] w\n  a.b.C[]x }"),
    in_interface("typedef T is UInt8[] // c\n<** @a: b **>\ntypedef U is a.b.C"),
    in_interface("version { /* c */ major 1 // c\n minor 22 }\nattribute T v"),
    in_interface("<** @a:**> attribute T v\n<** @a: @b: x **> attribute T w\n"
                 "<**@description : text\n**>\n// c\nmethod m {}"),
    in_interface("structS{UInt8 a}enumerationE{A}methodm{in{}out{}}"),
    in_interface("attribute T v /* c */\n/* d */ method m { }"),
    "package a\n<** @a: b **> /* c */ interface I { }\ntypeCollection { }\ntypeCollection /* c */ T {\n"
    "  version { major 1 minor 0 }\n  typedef T is U\n}\n",
    "package a\r\ninterface I {\r\n  struct S {\r\n    UInt8 a\r\n  }\r\n}\r\n",
    "package a\ninterface\nI\n{\n}\ninterfaceJ{}typeCollection{}",
    "package a\ninterface I { /* \xe2\x82\xac */ <** @a: \xe2\x82\xac * ** > **> attribute T v }",
};

TEST(PredictivePath, ReadsEveryConstructAsTheExactEngineDoes) {
    for (const std::string& text : accepted_texts) {
        Verdict verdict = expect_same_as_exact(text, text);
        EXPECT_TRUE(verdict.accepted) << "the case no longer shows an accepted text: " << text;
        EXPECT_TRUE(verdict.predicted) << "the predictive path gave up on: " << text;
    }
}

// A comment between the last field and "}" is met by the skip of the field
// repetition, whose failed next field gives the position back, and again by
// the skip before "}": the exact engine attaches it twice to the structure.
// Left out, it leaves the field the structure's only child, and the
// structure's span still takes the comment and the bracket.
TEST(PredictivePath, CommentBeforeClosingBracketLeavesOnlyTheField) {
    const std::string text = in_interface("struct S { UInt8 a /* c */ }");
    Source source(text);
    std::optional<Publisher> tree = predict(source);
    ASSERT_TRUE(tree.has_value());
    std::vector<FlatNode> rows = flatten(*tree);
    std::vector<Rules> under_structure;
    NodeIndex structure = 0;
    for (const FlatNode& row : rows) {
        if (row.rule == Rules::structure) {
            structure = row.index;
            EXPECT_EQ(row.end, text.find('}') + 1);
        } else if (structure != 0 && row.parent == structure) {
            under_structure.push_back(row.rule);
        }
    }
    EXPECT_EQ(under_structure, (std::vector<Rules>{Rules::type_dec, Rules::variable_declaration}));
    expect_same_as_exact(text, "comment before a closing bracket");
}

// Texts the exact engine refuses, or accepts only beyond this path's nesting
// bound: the path gives up and the driver's outcome is the exact engine's.
TEST(PredictivePath, GivesUpAndLeavesTheVerdictToTheExactEngine) {
    const std::vector<std::string> texts = {
        "",
        "  // only a comment\n",
        "\xEF\xBB\xBFpackage a\n",
        "package",
        "packagefoo\n",
        "package a\nx",
        "package a.b\ninterface X {",
        "package a\n/* open",
        "package a\ninterface I { struct S { UInt8 a /* open }\n}",
        "package a\ninterface I { enumeration E { A = } }",
        "package a\ninterface I { enumeration E { A = /* c */ } }",
        // A "." that no digit follows, right after the digits and after blanks.
        "package a\ninterface I { enumeration E { A = 1. } }",
        "package a\ninterface I { enumeration E { A = + 1.x } }",
        "package a\ninterface I { <** @a1: x **> attribute T v }",
        "package a\ninterface I { <** @a: x@y.z **> attribute T v }",
        "package a\ninterface I { method m { out { } in { } } }",
        "package a\ninterface I { attribute T [ v }",
        "package a\ninterface I { version { major 1 minor 0 } }\nimport model \"x\"\n",
        in_interface("enumeration E { A = " + exponent_chain(max_predicted_exponents + 1) + " }"),
        in_interface("enumeration E { A = " + exponent_chain(5000) + " }"),
    };
    for (const std::string& text : texts) {
        const std::string label = text.substr(0, 80);
        Source source(text);
        EXPECT_FALSE(predict(source).has_value()) << label;
        expect_same_as_exact(text, label);
    }
}

// The path must accept what ordinary files hold: giving up on them would
// cost a second parse.
TEST(PredictivePath, SameTreesOnRealFilesAndAcceptsEveryAcceptedOne) {
    auto paths = corpus_files();
    if (paths.empty()) {
        VELMORA_SKIP_WITHOUT_CORPUS("no corpus: VELMORA_CORPUS_DIR is not set");
    }
    int accepted = 0;
    int predicted = 0;
    for (const std::string& path : paths) {
        Verdict verdict = expect_same_as_exact(read_file(path), path);
        EXPECT_EQ(verdict.predicted, verdict.accepted) << path;
        accepted += verdict.accepted ? 1 : 0;
        predicted += verdict.predicted ? 1 : 0;
    }
    std::cout << "corpus: " << paths.size() << " files, " << accepted << " accepted, " << predicted
              << " predicted\n";
    EXPECT_GT(accepted, 0);
}

TEST(PredictivePath, SameTreesOnGeneratedFilesAndAcceptsThemAll) {
    auto texts = generated_texts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        Verdict verdict = expect_same_as_exact(texts[i], "generated #" + std::to_string(i));
        EXPECT_TRUE(verdict.accepted);
        EXPECT_TRUE(verdict.predicted);
    }
}

// Every text the project ships or writes is one the path is meant to take:
// giving up on any of them would leave the speed to the exact engine
// unnoticed. The refused example texts the model builder refuses are read
// by the parser all the same.
TEST(PredictivePath, TakesEveryTextTheProjectShipsOrGenerates) {
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& files : {test_data::example_text_files(), test_data::example_project_files()}) {
        for (const std::string& path : files) {
            texts.emplace_back(path, read_file(path));
        }
    }
    for (const char* flags :
         {"--files 12 --bytes 2k --seed 3", "--files 12 --bytes 2k --seed 4 --every-form --crlf"}) {
        for (std::string& text : test_data::generated_project(flags)) {
            texts.emplace_back(std::string("project ") + flags, std::move(text));
        }
    }
    ASSERT_GT(texts.size(), 30U);
    for (const auto& [label, text] : texts) {
        // The one example the parser itself refuses.
        if (label.ends_with("refused/version_after_member.fidl")) {
            EXPECT_FALSE(expect_same_as_exact(text, label).accepted) << label;
            continue;
        }
        Verdict verdict = expect_same_as_exact(text, label);
        EXPECT_TRUE(verdict.accepted) << label;
        EXPECT_TRUE(verdict.predicted) << "the predictive path gave up on " << label;
    }
}

// Deterministic mutations: local edits (deletions, insertions of bytes and
// tokens that steer the grammar, swaps, duplicated slices, truncation) and
// whole-text rewrites (CR LF line ends, comments at every place of a kind,
// exponent chains around the nesting bound).
class Mutator {
public:
    explicit Mutator(std::uint32_t seed) : random_(seed) {}

    std::string operator()(const std::string& base) {
        if (pick(4) == 0) {
            return rewrite(base);
        }
        std::string text = base;
        for (std::size_t edits = 1 + pick(3); edits > 0 && !text.empty(); --edits) {
            edit(text);
        }
        return text;
    }

private:
    std::size_t pick(std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
    }

    void edit(std::string& text) {
        static const std::vector<std::string> tokens = {"{",
                                                        "}",
                                                        "<**",
                                                        "**>",
                                                        "@a:",
                                                        "@",
                                                        ":",
                                                        "/*",
                                                        "*/",
                                                        "//",
                                                        "/* c */",
                                                        "// c\n",
                                                        "\"",
                                                        "\"p\"",
                                                        "=",
                                                        "= 1",
                                                        "0x",
                                                        "0b1",
                                                        "1e",
                                                        "e5",
                                                        ".5",
                                                        "-",
                                                        "+",
                                                        ",",
                                                        "[",
                                                        "]",
                                                        "[]",
                                                        ".",
                                                        ".*",
                                                        "\n",
                                                        "\r\n",
                                                        "\r",
                                                        "\t",
                                                        " ",
                                                        "package ",
                                                        "import ",
                                                        "model ",
                                                        "from ",
                                                        "interface ",
                                                        "typeCollection ",
                                                        "version ",
                                                        "major 1",
                                                        "minor 2",
                                                        "attribute ",
                                                        "method ",
                                                        "in ",
                                                        "out ",
                                                        "typedef ",
                                                        " is ",
                                                        "struct ",
                                                        "enumeration ",
                                                        "UInt8 x\n",
                                                        "A = 2,\n",
                                                        "\xc3\xa9"};
        const std::size_t at = pick(text.size());
        switch (pick(6)) {
        case 0: text.erase(at, 1 + pick(4)); break;
        case 1: text.insert(at, tokens[pick(tokens.size())]); break;
        case 2:
            if (at + 1 < text.size()) {
                std::swap(text[at], text[at + 1]);
            }
            break;
        case 3: {
            std::string slice = text.substr(pick(text.size()), 1 + pick(40));
            text.insert(at, slice);
            break;
        }
        case 4: {
            // Two neighbouring lines change places.
            std::size_t line = text.rfind('\n', at);
            std::size_t next = text.find('\n', at);
            std::size_t after = next == std::string::npos ? next : text.find('\n', next + 1);
            if (line != std::string::npos && next != std::string::npos && after != std::string::npos) {
                std::string first = text.substr(line + 1, next - line);
                std::string second = text.substr(next + 1, after - next);
                text.replace(line + 1, after - line, second + first);
            }
            break;
        }
        default: text.resize(at); break;
        }
    }

    // Inserts `what` before (or after) every `where`, or every other one.
    std::string at_every(const std::string& text, char where, const std::string& what, bool after) {
        std::string out;
        bool every_other = pick(2) == 0;
        bool skip = false;
        for (char c : text) {
            bool here = c == where;
            if (here && every_other) {
                skip = !skip;
                here = !skip;
            }
            if (here && !after) {
                out += what;
            }
            out += c;
            if (here && after) {
                out += what;
            }
        }
        return out;
    }

    std::string rewrite(const std::string& text) {
        static const std::vector<std::string> comments = {"/* c */", "/**/", " // c\n", "/*\n*/", "//\n"};
        const std::string& comment = comments[pick(comments.size())];
        switch (pick(6)) {
        case 0: return at_every(text, '\n', "\r", false);
        case 1: return at_every(text, '}', comment, false);
        case 2: return at_every(text, '{', comment, true);
        case 3: return at_every(text, ' ', comment, pick(2) == 0);
        case 4: return at_every(text, '\n', comment, false);
        default: {
            // Every enumerator value, or one, becomes an exponent chain.
            const std::size_t exponents = max_predicted_exponents - 2 + pick(5);
            std::string out = text;
            bool all = pick(2) == 0;
            for (std::size_t at = out.find("= "); at != std::string::npos; at = out.find("= ", at + 2)) {
                out.insert(at + 2, exponent_chain(exponents) + " ");
                if (!all) {
                    break;
                }
            }
            return out;
        }
        }
    }

    std::mt19937 random_;
};

TEST(PredictivePath, SameTreesOnMutatedTexts) {
    std::vector<std::string> bases = generated_texts();
    for (const std::string& path : test_data::example_text_files()) {
        bases.push_back(read_file(path));
    }
    // The accepted real files: they hold the comments and annotations of
    // many authors, and their mutants are often still accepted.
    for (const std::string& path : corpus_files()) {
        std::string text = read_file(path);
        if (parse_capturing(text, ParseOptions{.predict = false}).tree) {
            bases.push_back(std::move(text));
        }
    }
    Mutator mutate(20240917);
    int total = 0;
    int accepted = 0;
    int predicted = 0;
    for (std::size_t b = 0; b < bases.size(); ++b) {
        const int mutants = b < 3 ? 400 : 40;  // more of the large generated texts
        for (int m = 0; m < mutants; ++m) {
            Verdict verdict = expect_same_as_exact(mutate(bases[b]), "base " + std::to_string(b) +
                                                                         " mutant " + std::to_string(m));
            ++total;
            accepted += verdict.accepted ? 1 : 0;
            predicted += verdict.predicted ? 1 : 0;
        }
        if (::testing::Test::HasFailure()) {
            break;  // one base's report is enough to go on
        }
    }
    std::cout << "mutants: " << total << ", " << accepted << " accepted, " << predicted << " predicted\n";
    EXPECT_GT(accepted, total / 10);
    EXPECT_LT(accepted, total);
}

}  // namespace
}  // namespace velmora::parser
