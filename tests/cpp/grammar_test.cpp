// The grammar seen through the driver: accepted texts, refusal lines, and
// the exact shape of pruned trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "parse_test_support.hpp"

namespace velmora::parser {
namespace {

using testing::FlatNode;
using testing::flatten;
using testing::parse_capturing;
using R = Rules;

// The tree test below quotes byte offsets into this text, so any edit shifts the expected rows.
// Its lines start at bytes 0, 17, 39, 66, 80, 110, 134, 163 and 195, and the last line feed is
// byte 196.
const std::string worked_example =
    "package a.b // c\n"
    "import model \"x.fidl\"\n"
    "<** @description: demo **>\n"
    "interface I {\n"
    "  version { major 1 minor 0 }\n"
    "  attribute UInt8 level\n"
    "  enumeration E { A = 1, B }\n"
    "  method m { in { UInt8[] v } }\n"
    "}\n";

// Pins the whole pruned tree of one text, so a node that is added, lost, moved or given another
// parent fails here, even where the accept-or-refuse table would not notice.
TEST(Grammar, WorkedExampleTreeNodeByNode) {
    // Checked first because the offsets below rest on it: a changed text stops here instead of
    // giving a long list of mismatched rows.
    ASSERT_EQ(worked_example.size(), 197U);
    auto outcome = parse_capturing(worked_example);
    ASSERT_TRUE(outcome.tree.has_value());
    EXPECT_EQ(outcome.printed, "");
    // Columns are index, rule, start, end (exclusive) and parent index. Row 0 is a placeholder
    // that is its own parent; the real root is row 1. Spans may take in what follows a construct:
    // package ends at 16 with its comment, major covers "1 " up to 100, and the first enum_value
    // runs from 152 to 159 over "A = 1, ". The interface starts at 39, not 66, because its
    // annotation block belongs to it.
    std::vector<FlatNode> expected = {
        {0, R::Grammar, 0, 0, 0},
        {1, R::Grammar, 0, 197, 0},
        {2, R::package, 0, 16, 1},
        {3, R::type_ref, 8, 11, 2},
        {4, R::import_model, 17, 38, 1},
        {5, R::file_path, 30, 38, 4},
        {6, R::interface, 39, 196, 1},
        {7, R::annotation_block, 39, 66, 6},
        {8, R::annotation, 43, 62, 7},
        {9, R::annotation_name, 44, 55, 8},
        {10, R::annotation_content, 56, 62, 8},
        {11, R::variable_name, 76, 77, 6},
        {12, R::version, 82, 109, 6},
        {13, R::major, 92, 100, 12},
        {14, R::digits, 98, 99, 13},
        {15, R::minor, 100, 108, 12},
        {16, R::digits, 106, 107, 15},
        {17, R::attribute, 112, 133, 6},
        {18, R::type_ref, 122, 127, 17},
        {19, R::variable_name, 128, 133, 17},
        {20, R::enumeration, 136, 162, 6},
        {21, R::type_dec, 148, 149, 20},
        {22, R::enum_value, 152, 159, 20},
        {23, R::variable_name, 152, 153, 22},
        {24, R::number, 156, 157, 22},
        {25, R::enum_value, 159, 161, 20},
        {26, R::variable_name, 159, 160, 25},
        {27, R::method, 165, 194, 6},
        {28, R::variable_name, 172, 173, 27},
        {29, R::input_params, 176, 193, 27},
        {30, R::variable_declaration, 181, 191, 29},
        {31, R::type_ref, 181, 188, 30},
        {32, R::array, 186, 188, 31},
        {33, R::variable_name, 189, 190, 30},
    };
    // Compares complete rows in order. Commas, brackets and comments have no rows of their own;
    // they show only in the spans of the nodes around them.
    EXPECT_EQ(flatten(*outcome.tree), expected);
}

// The smallest accepted file, without even a line feed at the end: Grammar and package both end at
// 9, the size of the text, and the placeholder row is still there.
TEST(Grammar, MinimalPackageTree) {
    auto outcome = parse_capturing("package a");
    ASSERT_TRUE(outcome.tree.has_value());
    std::vector<FlatNode> expected = {
        {0, R::Grammar, 0, 0, 0},
        {1, R::Grammar, 0, 9, 0},
        {2, R::package, 0, 9, 1},
        {3, R::type_ref, 8, 9, 2},
    };
    EXPECT_EQ(flatten(*outcome.tree), expected);
}

// One row of the table: the expected output also carries the verdict, so a refused text needs its
// exact line, line feed included, and an accepted one needs the empty string.
struct Case {
    const char* what;
    std::string text;
    const char* printed;  // "" when accepted
};

// Puts the body on lines of its own, so a member that must end with its line does, and a line
// comment at the end of the body cannot swallow the closing brace. "package a\n" is 10 bytes long,
// which is where the 10 in the refusal lines comes from; a longer package line here would change
// them all.
std::string interface_with(const std::string& body) { return "package a\ninterface I {\n" + body + "\n}\n"; }

// Refusals inside the interface report 10: the Grammar match ends after the
// package line.
const Case cases[] = {
    {"empty text", "", "Failed with : (false, 0)\n"},
    {"only whitespace and comments", " \n// c\n/* d */\t", "Failed with : (false, 0)\n"},
    {"byte order mark", "\xEF\xBB\xBFpackage a\n", "Failed with : (false, 0)\n"},
    {"minimal file", "package a\n", ""},
    {"leading comments", "/* a /* b */ // x\npackage a", ""},
    {"comment ends the text", "package a // note", ""},
    {"unclosed block comment", "package a\n/* open", "Failed with : (true, 10)\n"},
    {"unterminated interface", "package a.b\ninterface X {", "Failed with : (true, 12)\n"},
    {"stray byte after a declaration", "package a\ninterface I { }\nx", "Failed with : (true, 26)\n"},
    {"line feed after package", "package\na\n", "Failed with : (false, 0)\n"},
    {"packagefoo", "packagefoo\n", "Failed with : (false, 0)\n"},
    {"keyword cut at the end", "packag", "Failed with : (false, 0)\n"},
    {"keyword alone at the end", "package", "Failed with : (false, 0)\n"},
    {"keyword as name at the end", "package model", ""},
    {"model import at the end", "package a\nimport model \"m\"", ""},
    {"model keyword cut at the end", "package a\nimport mode", "Failed with : (true, 10)\n"},
    {"name stops at a dash", "package a-b", "Failed with : (true, 9)\n"},
    {"name with underscore and digit", "package _a1", ""},
    {"name starting with a digit", "package 1a", "Failed with : (false, 0)\n"},
    {"non-ASCII in comment, path, annotation",
     "package a // \xC3\xA9\nimport model \"\xC3\xA9.fidl\"\n<** @d: \xC3\xA9 **>\ninterface I { }\n", ""},
    {"non-ASCII ends a name", "package a\xC3\xA9", "Failed with : (true, 9)\n"},
    {"CRLF lines", "package a\r\n// c\r\ninterface I {\r\n  attribute UInt8 x // y\r\n}\r\n", ""},
    {"namespace import with comment", "package a\nimport a.b.* from \"y.fidl\" // c\n", ""},
    {"namespace import needs wildcard", "package a\nimport a.b from \"y.fidl\"\n",
     "Failed with : (true, 10)\n"},
    {"namespace import with another wildcard", "package a\nimport a.b.? from \"y.fidl\"\n",
     "Failed with : (true, 10)\n"},
    {"file path holding a line feed", "package a\nimport model \"x\ny\"\n", ""},
    {"file path without closing quote", "package a\nimport model \"a\n", "Failed with : (true, 10)\n"},
    {"import after interface", "package a\ninterface I { }\nimport model \"m\"\n",
     "Failed with : (true, 26)\n"},
    {"second package", "package a\npackage b\n", "Failed with : (true, 10)\n"},
    {"empty interface", "package a\ninterface I { }\n", ""},
    {"nameless type collection", "package a\ntypeCollection { }\n", ""},
    {"Interface is no keyword", "package a\nInterface I { }\n", "Failed with : (true, 10)\n"},
    {"interface name on the next line", "package a\ninterface\nI\n{ }\n", ""},
    {"typeCollection needs upper-case C", "package a\ntypecollection T { }\n", "Failed with : (true, 10)\n"},
    {"version block", interface_with("version { major 1 minor 0 }"), ""},
    {"version after method", interface_with("method m { }\nversion { major 1 minor 0 }"),
     "Failed with : (true, 10)\n"},
    {"minor before major", interface_with("version { minor 0 major 1 }"), "Failed with : (true, 10)\n"},
    {"structFoo", interface_with("structFoo { UInt8 a }"), ""},
    {"struct name on the next line", interface_with("struct\nS { }"), "Failed with : (true, 10)\n"},
    {"separator after field", interface_with("struct S { UInt8 a; }"), "Failed with : (true, 10)\n"},
    {"method with in and out", interface_with("method m { in { UInt8 a UInt16 b } out { String c } }"), ""},
    {"out before in", interface_with("method m { out { UInt8 a } in { UInt8 b } }"),
     "Failed with : (true, 10)\n"},
    {"typedef", interface_with("typedef T is UInt8[]"), ""},
    {"typedef across lines", interface_with("typedef T is\nUInt8"), "Failed with : (true, 10)\n"},
    {"attribute across lines", interface_with("attribute UInt8\nx"), "Failed with : (true, 10)\n"},
    {"dotted array type", interface_with("attribute a.b.C [ /* x */ ] v"), ""},
    {"enumerators without commas", interface_with("enumeration E { A B = 2, C = 0x10 }"), ""},
    {"0X10 reads as 0 then a name", interface_with("enumeration E { A = 0X10 }"), ""},
    {"0x alone then a name", interface_with("enumeration E { A = 0x }"), ""},
    {"binary and float values", interface_with("enumeration E { A = 0b101 B = 1.5e-3 C = - 5 }"), ""},
    {"exponent after a comment", interface_with("enumeration E { A = 1 /* c */ e 2 }"), ""},
    {"1 .5", interface_with("enumeration E { A = 1 .5 }"), "Failed with : (true, 10)\n"},
    {"equals without number", interface_with("enumeration E { A = }"), "Failed with : (true, 10)\n"},
    {"two commas", interface_with("enumeration E { A,, }"), "Failed with : (true, 10)\n"},
    {"annotated members",
     interface_with("<** @description: m\n  @author: x **>\nmethod m { <** @d: i **> in { } }\n"
                    "<** @d: e **> enumeration E { <** @d: v **> A }"),
     ""},
    {"annotation name with digit", "package a\n<** @a1: x **>\ninterface I { }\n",
     "Failed with : (true, 10)\n"},
    {"e-mail in annotation contents", "package a\n<** @author: me@example.com **>\ninterface I { }\n",
     "Failed with : (true, 10)\n"},
    {"empty annotation contents", "package a\n<** @a: **>\ninterface I { }\n", ""},
    {"comment inside annotation block", "package a\n<** // c\n@a: x **>\ninterface I { }\n",
     "Failed with : (true, 10)\n"},
    {"annotation block in front of package", "<** @a: x **>\npackage a\n", "Failed with : (false, 0)\n"},
};

TEST(Grammar, AcceptsAndRefusesWithExactLine) {
    for (const Case& c : cases) {
        // Both modes are held to the same expectations, so a shortcut that changed a verdict or a
        // reported position would fail here.
        for (bool shortcuts : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (shortcuts ? " (shortcuts)" : " (exact)"));
            auto outcome = parse_capturing(c.text, ParseOptions{.shortcuts = shortcuts});
            EXPECT_EQ(outcome.printed, c.printed);
            // Ties the tree to the output: a refusal must not leave a tree behind, and an accepted
            // text must not print anything.
            EXPECT_EQ(outcome.tree.has_value(), std::string(c.printed).empty());
            // Matching text alone would not show a line put out in pieces, so the writes are
            // counted too: none for an accepted text, one for a refusal.
            EXPECT_EQ(outcome.writes, outcome.tree ? 0 : 1) << "the line goes out in one write";
            if (outcome.tree) {
                auto rows = flatten(*outcome.tree);
                // Row 1 is read next, so a tree holding just the placeholder has to stop the test
                // here.
                ASSERT_GE(rows.size(), 2U);
                // Trailing whitespace and comments count as well: for "package a // note" the root
                // must end at 17, not at 9.
                EXPECT_EQ(rows[1].end, c.text.size()) << "Grammar spans the whole text";
            }
        }
    }
}

// The rows of one rule, in index order.
std::vector<FlatNode> rows_of(const std::vector<FlatNode>& rows, Rules rule) {
    std::vector<FlatNode> found;
    // The placeholder at index 0 carries the Grammar rule, so without the index check a search for
    // Grammar would find two rows.
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(found),
                 [&](const FlatNode& r) { return r.rule == rule && r.index != 0; });
    return found;
}

// Gives the rules of the direct children, in row order, without grandchildren. For the enumeration
// in the worked example (index 20) that is type_dec, enum_value, enum_value; the names and the
// number hang below those.
std::vector<Rules> child_rules(const std::vector<FlatNode>& rows, NodeIndex parent) {
    std::vector<Rules> found;
    for (const FlatNode& r : rows) {
        // The placeholder names itself as parent, so without the index check it would be listed as
        // a child of index 0.
        if (r.parent == parent && r.index != 0) {
            found.push_back(r.rule);
        }
    }
    return found;
}

// Parses with the default options and flattens the result. A refusal is recorded with the printed
// line and gives an empty list; an ASSERT macro cannot be used in a function that returns a value.
// Callers therefore check how many rows they found before indexing into them.
std::vector<FlatNode> tree_of(const std::string& text) {
    auto outcome = parse_capturing(text);
    EXPECT_TRUE(outcome.tree.has_value()) << outcome.printed;
    return outcome.tree ? flatten(*outcome.tree) : std::vector<FlatNode>{};
}

// The line's comment belongs to the import's span, though the tree leaves
// its node out.
TEST(Grammar, NamespaceImportSpansItsComment) {
    const std::string text = "package a\nimport a.b.* from \"y.fidl\" // c\n";
    auto rows = tree_of(text);
    auto imports = rows_of(rows, R::import_namespace);
    ASSERT_EQ(imports.size(), 1U);
    EXPECT_EQ(child_rules(rows, imports[0].index),
              (std::vector<Rules>{R::type_ref, R::wildcard, R::file_path}));
    // The text is 42 bytes long and the import ends at 41: the comment is inside the span, the
    // line feed after it is not.
    EXPECT_EQ(imports[0].end, text.size() - 1);
    auto refs = rows_of(rows, R::type_ref);
    // The first type_ref is the package's own name and the second is the import's, so the order of
    // the rows matters below.
    ASSERT_EQ(refs.size(), 2U);
    EXPECT_EQ(refs[1].start, 17U);
    EXPECT_EQ(refs[1].end, 20U) << "«a.b», the wildcard follows";
}

// Neither parameters nor enumerators need a separator: "A B = 2" is two enumerators, and the value
// belongs to B alone.
TEST(Grammar, MethodParametersAndEnumerators) {
    auto rows =
        tree_of(interface_with("method m { in { UInt8 a UInt16 b } }\n"
                               "enumeration E { A B = 2, C = 0x10 }"));
    auto inputs = rows_of(rows, R::input_params);
    ASSERT_EQ(inputs.size(), 1U);
    EXPECT_EQ(child_rules(rows, inputs[0].index),
              (std::vector<Rules>{R::variable_declaration, R::variable_declaration}));
    auto values = rows_of(rows, R::enum_value);
    ASSERT_EQ(values.size(), 3U);
    EXPECT_EQ(child_rules(rows, values[0].index), (std::vector<Rules>{R::variable_name}));
    EXPECT_EQ(child_rules(rows, values[1].index), (std::vector<Rules>{R::variable_name, R::number}));
    auto numbers = rows_of(rows, R::number);
    ASSERT_EQ(numbers.size(), 2U);
    // Numbers come in text order: "2" is one byte, and "0x10" is four because the prefix belongs
    // to the same node.
    EXPECT_EQ(numbers[0].end - numbers[0].start, 1U);
    EXPECT_EQ(numbers[1].end - numbers[1].start, 4U);
}

// A number's node spans every form of it, without children: the tree
// leaves its parts out.
TEST(Grammar, NumberShapes) {
    struct NumberCase {
        const char* value;
        Pos length;  // bytes of the number node
    };
    const NumberCase numbers[] = {
        {"1.5e-3", 6}, {"- 5", 3}, {"0x1F", 4}, {"0b10", 4}, {"15", 2}, {"0X10", 1}, {"-/*c*/7", 7},
    };
    for (const NumberCase& n : numbers) {
        SCOPED_TRACE(n.value);
        auto rows = tree_of(interface_with(std::string("enumeration E { A = ") + n.value + " }"));
        auto found = rows_of(rows, R::number);
        // Holds for "0X10" too: X10 becomes a name without a value, so it adds no second number.
        ASSERT_EQ(found.size(), 1U);
        EXPECT_EQ(found[0].end - found[0].start, n.length);
        EXPECT_EQ(child_rules(rows, found[0].index), std::vector<Rules>{});
    }
}

TEST(Grammar, AnnotationBlockAndContents) {
    std::string text = "package a\n<** @description: text **>\ninterface I { }\n";
    auto rows = tree_of(text);
    auto blocks = rows_of(rows, R::annotation_block);
    ASSERT_EQ(blocks.size(), 1U);
    // Uses the parent index directly as a position in the rows, which works because flatten lists
    // the nodes by index, starting with the placeholder at 0.
    EXPECT_EQ(rows[blocks[0].parent].rule, R::interface);
    EXPECT_EQ(child_rules(rows, blocks[0].index), (std::vector<Rules>{R::annotation}));
    auto contents = rows_of(rows, R::annotation_content);
    ASSERT_EQ(contents.size(), 1U);
    // The contents keep the blanks on both sides: they start right after the colon and run up to
    // the closing mark.
    EXPECT_EQ(text.substr(contents[0].start, contents[0].end - contents[0].start), " text ");

    // With nothing at all between the colon and the closing mark, the annotation is still accepted
    // but has its name as its only child.
    auto empty = tree_of("package a\n<** @a:**>\ninterface I { }\n");
    auto annotations = rows_of(empty, R::annotation);
    ASSERT_EQ(annotations.size(), 1U);
    EXPECT_EQ(child_rules(empty, annotations[0].index), (std::vector<Rules>{R::annotation_name}));
}

TEST(Grammar, CrlfCommentKeepsCarriageReturn) {
    std::string text = "package a // c\r\ninterface I {\r\n}\r\n";
    auto rows = tree_of(text);
    auto packages = rows_of(rows, R::package);
    ASSERT_EQ(packages.size(), 1U);
    // The carriage return is byte 14 and the line feed byte 15, so an end of 15 takes in the first
    // and leaves out the second.
    EXPECT_EQ(packages[0].end, 15U) << "the comment takes the carriage return, in the package's line_tail";
    EXPECT_EQ(child_rules(rows, packages[0].index), (std::vector<Rules>{R::type_ref}));
}

// `( ws X )*` gives back its whitespace when X fails, and the `ws` after it
// meets the same comment again through the memo: one raw node, attached
// twice to the same kept parent. Both attachments are left out with the
// comment's rule; the brackets around them too.
TEST(Grammar, CommentReachedTwiceUnderOneParentLeavesNothing) {
    auto rows = tree_of(interface_with("method m { in { /*c*/ } }"));
    auto inputs = rows_of(rows, R::input_params);
    ASSERT_EQ(inputs.size(), 1U);
    EXPECT_EQ(child_rules(rows, inputs[0].index), std::vector<Rules>{});
    // The method's name comes before its parameters, so input_params must be the last row. Any
    // node left over from the comment or the brackets would come after it and break the equality,
    // whichever parent it had.
    EXPECT_EQ(inputs[0].index + 1U, rows.size());
}

}  // namespace
}  // namespace velmora::parser
