#include "collect/structure.hpp"

#include <optional>
#include <string>

#include "collect/annotation.hpp"
#include "collect/named_list.hpp"
#include "collect/tree_reading.hpp"
#include "collect/variable_declaration.hpp"

namespace velmora::collect {

Result<Structure> build_structure(std::string_view source, const Publisher& tree, NodeIndex node, BuildMemory& memory) {
    const parser::Node structure_node = tree.get_node(node);
    Structure structure{structure_node.start, structure_node.end, {}, {}, {}};
    std::optional<Text> name;
    StagedList<VariableDeclaration> field_list(memory.staging);
    NamedList fields(field_list);
    for (NodeIndex child : tree.children(node)) {
        const Rules rule = rule_of(tree, child);
        if (is_bracket(rule) || is_comment(rule)) continue;
        switch (rule) {
            case Rules::type_dec: name = node_text(source, tree, child); break;
            case Rules::variable_declaration: {
                auto field = build_variable_declaration(source, tree, child, memory);
                if (!field) return std::unexpected(std::move(field.error()));
                if (auto added = fields.add(*field); !added) {
                    return std::unexpected(std::move(added.error()));
                }
                break;
            }
            case Rules::annotation_block:
                if (auto set = set_annotations(structure.annotations, source, tree, child, memory); !set) {
                    return std::unexpected(std::move(set.error()));
                }
                break;
            default: return unexpected_node(tree, child, "Structure::new");
        }
    }
    if (!name) return program_bug("Uninitialized value: name in Structure::new");
    structure.name = *name;
    structure.contents = field_list.finish(memory.arena);
    return structure;
}

}  // namespace velmora::collect
