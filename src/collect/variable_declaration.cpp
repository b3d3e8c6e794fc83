#include "collect/variable_declaration.hpp"

#include <optional>
#include <string>

#include "collect/annotation.hpp"
#include "collect/tree_reading.hpp"
#include "collect/type_ref.hpp"

namespace velmora::collect {

Result<VariableDeclaration> build_variable_declaration(std::string_view source,
                                                       const Publisher& tree, NodeIndex node, BuildMemory& memory) {
    const parser::Node declaration_node = tree.get_node(node);
    VariableDeclaration declaration{declaration_node.start, declaration_node.end, {}, {}, {}, false};
    std::optional<Text> name;
    std::optional<TypeRef> type;
    for (NodeIndex child : tree.children(node)) {
        switch (rule_of(tree, child)) {
            case Rules::comment:
            case Rules::multiline_comment: break;
            case Rules::annotation_block:
                if (auto set = set_annotations(declaration.annotations, source, tree, child, memory); !set) {
                    return std::unexpected(std::move(set.error()));
                }
                break;
            case Rules::type_ref: {
                auto read = read_type_ref(source, tree, child);
                if (!read) return std::unexpected(std::move(read.error()));
                type = std::move(*read);
                break;
            }
            case Rules::variable_name: name = node_text(source, tree, child); break;
            default: return unexpected_node(tree, child, "VariableDeclaration::new");
        }
    }
    if (!name) return program_bug("Uninitialized value: name in VariableDeclaration::new");
    if (!type) return program_bug("Uninitialized value: type_n in VariableDeclaration::new");
    declaration.name = *name;
    declaration.type_n = std::move(type->type_n);
    declaration.is_array = type->is_array;
    return declaration;
}

}  // namespace velmora::collect
