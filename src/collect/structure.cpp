#include "collect/structure.hpp"

#include <optional>
#include <string>

#include "collect/annotation.hpp"
#include "collect/named_list.hpp"
#include "collect/tree_reading.hpp"
#include "collect/variable_declaration.hpp"

namespace velmora::collect {

constexpr std::string_view location = "Structure::new";

Result<Structure> build_structure(std::string_view source, const Publisher& tree, NodeIndex node,
                                  BuildMemory& memory) {
    const parser::Node structure_node = tree.get_node(node);
    Structure structure{structure_node.start, structure_node.end, {}, {}, {}};
    std::optional<Text> name;
    StagedList<VariableDeclaration> field_list(memory.staging);
    NamedList fields(field_list);
    for (NodeIndex child : tree.children(node)) {
        const Rules rule = rule_of(tree, child);
        if (is_bracket(rule) || is_comment(rule)) {
            continue;
        }
        switch (rule) {
        case Rules::type_dec: name = node_text(source, tree, child); break;
        case Rules::variable_declaration: {
            auto added = build_and_add(fields, build_variable_declaration, source, tree, child, memory);
            if (!added) {
                return pass_up(added);
            }
            break;
        }
        case Rules::annotation_block:
            if (auto set = set_annotations(structure.annotations, source, tree, child, memory); !set) {
                return pass_up(set);
            }
            break;
        default: return unexpected_node(tree, child, location);
        }
    }
    if (!name) {
        return uninitialized("name", location);
    }
    structure.name = *name;
    structure.contents = field_list.finish(memory.arena);
    return structure;
}

}  // namespace velmora::collect
