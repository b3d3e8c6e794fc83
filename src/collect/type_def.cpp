/*
 * Builds the record of a typedef from its children, holding name and type aside until both are
 * known to be present. The texts are views into source, so source has to outlive the record.
 */
#include "collect/type_def.hpp"

#include <optional>
#include <string>

#include "collect/annotation.hpp"
#include "collect/tree_reading.hpp"
#include "collect/type_ref.hpp"

namespace velmora::collect {

constexpr std::string_view location = "TypeDef::new";

Result<TypeDef> build_type_def(std::string_view source, const Publisher& tree, NodeIndex node,
                               BuildMemory& memory) {
    const parser::Node typedef_node = tree.get_node(node);
    TypeDef type_def{typedef_node.start, typedef_node.end, {}, {}, {}, false};
    // Optionals tell a child that never came from one with an empty text.
    std::optional<Text> name;
    std::optional<TypeRef> type;
    for (NodeIndex child : tree.children(node)) {
        switch (rule_of(tree, child)) {
        case Rules::annotation_block:
            if (auto set = set_annotations(type_def.annotations, source, tree, child, memory); !set) {
                return pass_up(set);
            }
            break;
        case Rules::type_dec: name = node_text(source, tree, child); break;
        case Rules::type_ref: {
            auto read = read_type_ref(source, tree, child);
            if (!read) {
                return pass_up(read);
            }
            // For a type spanning "UInt32[]" this holds the name "UInt32" and the array flag true.
            type = std::move(*read);
            break;
        }
        default: return unexpected_node(tree, child, location);
        }
    }
    // Checked before the type, so a node lacking both reports the name.
    if (!name) {
        return uninitialized("name", location);
    }
    if (!type) {
        return uninitialized("type_n", location);
    }
    type_def.name = std::move(*name);
    type_def.type_n = std::move(type->type_n);
    type_def.is_array = type->is_array;
    return type_def;
}

}  // namespace velmora::collect
