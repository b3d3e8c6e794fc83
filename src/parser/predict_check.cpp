/*
 * Parses an accepted text a second time with the exact engine and compares the two trees by node
 * index, raising a fault at the first mismatch. A flag set from the environment during static
 * initialization tells callers whether to ask for this; check_prediction itself does not test it.
 */
#include "parser/predict_check.hpp"

#include <cstdlib>
#include <algorithm>
#include <new>
#include <string_view>
#include <vector>

#include "common/fault.hpp"
#include "parser/parse.hpp"

namespace velmora::parser {

namespace {

bool read_switch() {
    // Only the exact value "1" turns the check on; "true" or an empty value leaves it off. The
    // null test comes first because a string_view must not be built from a null pointer.
    const char* value = std::getenv("VELMORA_CHECK_FAST_PATH");
    return value != nullptr && std::string_view(value) == "1";
}

// The parent of every node; the root is its own parent.
std::vector<NodeIndex> parents(const Publisher& tree) {
    std::vector<NodeIndex> parent(tree.size(), 0);
    for (NodeIndex i = 0; i < tree.size(); ++i) {
        for (NodeIndex child : tree.children(i)) {
            parent[child] = i;
        }
    }
    return parent;
}

std::string describe(const Publisher& tree, const std::vector<NodeIndex>& parent, NodeIndex index) {
    // Reached when one tree is a prefix of the other: with 5 and 7 equal-so-far nodes the index is
    // 5, which only the larger tree has.
    if (index >= tree.size()) {
        return "no node";
    }
    Node node = tree.get_node(index);
    return std::string(rule_name(node.rule)) + " at " + std::to_string(node.start) + ".." +
           std::to_string(node.end) + " under node " + std::to_string(parent[index]);
}

// Keeps the refusal line, without its line end, for the fault's message.
void keep_line(void* context, std::string_view line) {
    if (line.ends_with('\n')) {
        line.remove_suffix(1);
    }
    // Copies the text, so the message does not depend on how long the sink's view lives.
    static_cast<std::string*>(context)->assign(line);
}

}  // namespace

const bool predictions_checked = read_switch();

std::optional<std::string> first_tree_difference(const Publisher& predicted, const Publisher& exact) {
    const std::vector<NodeIndex> predicted_parent = parents(predicted);
    const std::vector<NodeIndex> exact_parent = parents(exact);
    const std::size_t common = std::min(predicted.size(), exact.size());
    NodeIndex at = 0;
    for (; at < common; ++at) {
        Node a = predicted.get_node(at);
        Node b = exact.get_node(at);
        // Parent indices can be compared across the trees because every earlier node has already
        // matched.
        if (a.rule != b.rule || a.start != b.start || a.end != b.end ||
            predicted_parent[at] != exact_parent[at]) {
            break;
        }
    }
    if (at == common && predicted.size() == exact.size()) {
        return std::nullopt;
    }
    return "node " + std::to_string(at) + ": the predictive path has " +
           describe(predicted, predicted_parent, at) + ", the exact engine " +
           describe(exact, exact_parent, at);
}

void check_prediction(const Source& source, const Publisher& predicted) {
    std::string line;
    Parsed exact;
    try {
        exact =
            parse_with_cutoff(source.bytes(), FailureSink{keep_line, &line}, ParseOptions{.predict = false});
    } catch (const std::bad_alloc&) {
        return;
    }
    // The depth bound is part of the verdict; the stack's limit depends on
    // the thread, and the node limit on a text of gigabytes.
    if (exact.cutoff == Cutoff::stack_limit || exact.cutoff == Cutoff::node_limit) {
        return;
    }
    if (!exact.tree) {
        fault("the predictive path accepted a text the exact engine refuses: " + line);
    }
    if (std::optional<std::string> difference = first_tree_difference(predicted, *exact.tree)) {
        fault("the predictive path's tree differs from the exact engine's at " + *difference);
    }
}

}  // namespace velmora::parser
