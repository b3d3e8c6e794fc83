// Helpers shared by the parser tests: flattening trees and capturing the
// refusal line.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "parser/parse.hpp"
#include "parser/publisher.hpp"
#include "parser/rule_id.hpp"

namespace velmora::parser {
// Rule names instead of bytes in test failure messages.
inline void PrintTo(Rules rule, std::ostream* out) { *out << rule_name(rule); }
}  // namespace velmora::parser

namespace velmora::parser::testing {

struct FlatNode {
    NodeIndex index;
    Rules rule;
    Pos start;
    Pos end;
    NodeIndex parent;  // the root is its own parent

    bool operator==(const FlatNode&) const = default;
};

// The pruned tree as (index, rule, span, parent) rows in index order.
inline std::vector<FlatNode> flatten(const Publisher& tree) {
    std::vector<FlatNode> rows(tree.size(), FlatNode{0, Rules::Grammar, 0, 0, 0});
    for (NodeIndex i = 0; i < tree.size(); ++i) {
        for (NodeIndex child : tree.children(i)) {
            Node n = tree.get_node(child);
            rows[child] = {child, n.rule, n.start, n.end, i};
        }
    }
    return rows;
}

struct Outcome {
    std::optional<Publisher> tree;
    std::string printed;
    int writes = 0;
};

inline void capture_line(void* context, std::string_view line) {
    auto* outcome = static_cast<Outcome*>(context);
    outcome->printed.append(line);
    ++outcome->writes;
}

inline Outcome parse_capturing(std::string_view text, ParseOptions options = {}) {
    Outcome outcome;
    outcome.tree = parse(text, FailureSink{capture_line, &outcome}, options);
    return outcome;
}

}  // namespace velmora::parser::testing
