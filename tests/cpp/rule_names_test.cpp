/*
 * Checks sample rules' printed names and numbers, and that the name table is sorted.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "parser/var_name.hpp"

namespace velmora::parser {
namespace {

TEST(RuleNames, NumberedInAsciiOrderOfTheirNames) {
    EXPECT_EQ(rule_name(Rules::Grammar), "Grammar");
    EXPECT_EQ(rule_name(Rules::type_dec), "type_dec");
    EXPECT_EQ(static_cast<int>(Rules::type_dec), 34);
    // float and typedef are C++ keywords, so only the enumerators carry the underscore.
    EXPECT_EQ(rule_name(Rules::float_), "float");
    EXPECT_EQ(rule_name(Rules::typedef_), "typedef");
    EXPECT_EQ(rule_name(Rules::wildcard), "wildcard");
    // Numbers start at zero, so the last rule's is one below the count.
    EXPECT_EQ(static_cast<std::size_t>(Rules::wildcard) + 1, rule_count);
    EXPECT_TRUE(std::is_sorted(rule_names.begin(), rule_names.end()));
}

}  // namespace
}  // namespace velmora::parser
