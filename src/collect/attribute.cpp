/*
 * Turns one parsed attribute node into a record in a single pass over its children, giving up at
 * the first child that fails to build or has an unexpected rule.
 */
#include "collect/attribute.hpp"

#include <optional>
#include <string>

#include "collect/annotation.hpp"
#include "collect/tree_reading.hpp"

namespace velmora::collect {

constexpr std::string_view location = "Attribute::new";

Result<Attribute> build_attribute(std::string_view source, const Publisher& tree, NodeIndex node,
                                  BuildMemory& memory) {
    const parser::Node attribute_node = tree.get_node(node);
    Attribute attribute{attribute_node.start, attribute_node.end, {}, {}, {}};
    // Kept outside the record until the loop ends, so that a part the tree lacks is told apart
    // from one with empty text.
    std::optional<Text> name;
    std::optional<Text> type_n;
    for (NodeIndex child : tree.children(node)) {
        switch (rule_of(tree, child)) {
        case Rules::annotation_block:
            // Fills the record's own list; on failure the partly built record is dropped and only
            // the error goes up.
            if (auto set = set_annotations(attribute.annotations, source, tree, child, memory); !set) {
                return pass_up(set);
            }
            break;
        // Attributes keep the type as written, array suffix included.
        case Rules::type_ref: type_n = node_text(source, tree, child); break;
        case Rules::variable_name: name = node_text(source, tree, child); break;
        default: return unexpected_node(tree, child, location);
        }
    }
    // Checked before the type, so a node lacking both reports the name.
    if (!name) {
        return uninitialized("name", location);
    }
    if (!type_n) {
        return uninitialized("type_n", location);
    }
    attribute.name = std::move(*name);
    attribute.type_n = std::move(*type_n);
    return attribute;
}

}  // namespace velmora::collect
