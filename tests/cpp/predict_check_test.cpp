// The check of the predictive path against the exact engine: it must name
// where two trees part, and raise a fault for a tree or a verdict the exact
// engine does not give.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/fault.hpp"
#include "parser/predict.hpp"
#include "parser/predict_check.hpp"

namespace velmora::parser {
namespace {

// A node of a hand-made tree: `depth` 1 hangs under the root.
struct Row {
    int depth;
    Rules rule;
    Pos start;
    Pos end;
};

Publisher tree_of(const std::vector<Row>& rows) {
    Publisher tree;
    int open = 0;
    for (const Row& row : rows) {
        for (; open >= row.depth; --open) {
            tree.close();
        }
        tree.open(row.rule, row.start, row.end);
        ++open;
    }
    for (; open > 0; --open) {
        tree.close();
    }
    return tree;
}

TEST(PredictionCheck, NamesTheFirstNodeWhereTwoTreesPart) {
    const Publisher base = tree_of({{1, Rules::package, 0, 9}, {2, Rules::type_ref, 8, 9}});
    struct Case {
        const char* what;
        std::vector<Row> other;
        std::string difference;  // empty: the same tree
    };
    const std::vector<Case> cases = {
        {"the same tree", {{1, Rules::package, 0, 9}, {2, Rules::type_ref, 8, 9}}, ""},
        {"another rule",
         {{1, Rules::package, 0, 9}, {2, Rules::variable_name, 8, 9}},
         "node 2: the predictive path has type_ref at 8..9 under node 1, the exact engine variable_name at "
         "8..9 "
         "under node 1"},
        {"another end",
         {{1, Rules::package, 0, 10}, {2, Rules::type_ref, 8, 9}},
         "node 1: the predictive path has package at 0..9 under node 0, the exact engine package at 0..10 "
         "under "
         "node 0"},
        {"another parent",
         {{1, Rules::package, 0, 9}, {1, Rules::type_ref, 8, 9}},
         "node 2: the predictive path has type_ref at 8..9 under node 1, the exact engine type_ref at 8..9 "
         "under "
         "node 0"},
        {"a node more",
         {{1, Rules::package, 0, 9}, {2, Rules::type_ref, 8, 9}, {1, Rules::comment, 9, 12}},
         "node 3: the predictive path has no node, the exact engine comment at 9..12 under node 0"},
        {"a node less",
         {{1, Rules::package, 0, 9}},
         "node 2: the predictive path has type_ref at 8..9 under node 1, "
         "the exact engine no node"},
    };
    for (const Case& c : cases) {
        std::optional<std::string> difference = first_tree_difference(base, tree_of(c.other));
        EXPECT_EQ(difference.value_or(""), c.difference) << c.what;
    }
}

std::string fault_of(std::string_view text, const Publisher& predicted) {
    try {
        check_prediction(Source(text), predicted);
    } catch (const Fault& fault) {
        return fault.what();
    }
    return "";
}

// A predictive path that stopped reading an exponent at "E" would read
// "A = 1E5" as "A = 1" and an enumerator "E5": the tree of a text of the same
// length that really says so stands in for its answer.
TEST(PredictionCheck, RaisesAFaultOnAnotherTreeOrVerdict) {
    const std::string text = "package a\ninterface I { enumeration E { A = 1E5 } }\n";
    const std::string misread = "package a\ninterface I { enumeration E { A = 1,E5} }\n";
    ASSERT_EQ(text.size(), misread.size());
    std::optional<Publisher> right = predict(Source(text));
    std::optional<Publisher> wrong = predict(Source(misread));
    ASSERT_TRUE(right && wrong);

    EXPECT_EQ(fault_of(text, *right), "");
    const auto value_at = std::to_string(text.find("A = "));
    EXPECT_EQ(fault_of(text, *wrong)
                  .rfind("the predictive path's tree differs from the exact engine's at node ", 0),
              0U);
    EXPECT_NE(fault_of(text, *wrong).find("has enum_value at " + value_at + ".."), std::string::npos)
        << fault_of(text, *wrong);

    // A text the exact engine refuses, whatever tree comes with it.
    EXPECT_EQ(fault_of("package a\nx", *right),
              "the predictive path accepted a text the exact engine refuses: Failed with : (true, 10)");
    // So is one nested past the exact engine's depth bound.
    std::string chain = "package a\ninterface I { enumeration E { A = 1";
    for (int i = 0; i < 3000; ++i) {
        chain += "e1";
    }
    chain += " } }\n";
    EXPECT_NE(fault_of(chain, *right).find("refuses: Failed with : ("), std::string::npos);
}

// The test scripts run everything with the check on; the switch follows the
// environment the program started with.
TEST(PredictionCheck, SwitchFollowsTheEnvironment) {
    const char* value = std::getenv("VELMORA_CHECK_FAST_PATH");
    EXPECT_EQ(predictions_checked, value != nullptr && std::string_view(value) == "1");
}

}  // namespace
}  // namespace velmora::parser
