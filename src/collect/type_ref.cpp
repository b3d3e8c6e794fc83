#include "collect/type_ref.hpp"

#include "collect/tree_reading.hpp"

namespace velmora::collect {

constexpr std::string_view location = "TypeDef::type_ref";

Result<TypeRef> read_type_ref(std::string_view source, const Publisher& tree, NodeIndex node) {
    const parser::Node type_node = tree.get_node(node);
    if (!tree.has_children(node)) {
        return TypeRef{type_node.text(source), false};
    }
    parser::Pos suffix_start = type_node.end;
    for (NodeIndex child : tree.children(node)) {
        const parser::Node child_node = tree.get_node(child);
        if (child_node.rule != Rules::array) {
            return unexpected_node(tree, child, location);
        }
        suffix_start = child_node.start;
    }
    // The suffix takes in the blanks and comments before "[", so the name
    // ends where the last suffix begins.
    parser::Node name_span = type_node;
    name_span.end = suffix_start;
    return TypeRef{name_span.text(source), true};
}

}  // namespace velmora::collect
