/*
 * Builds the record of a field or parameter from its annotations, type and name, which may come in
 * any order. Two flags follow which required parts have been seen, and the record is returned only
 * when both are set. Its texts are views into source and last no longer than it does.
 */
#include "collect/variable_declaration.hpp"

#include <optional>
#include <string>

#include "collect/annotation.hpp"
#include "collect/tree_reading.hpp"
#include "collect/type_ref.hpp"

namespace velmora::collect {

constexpr std::string_view location = "VariableDeclaration::new";

Result<VariableDeclaration> build_variable_declaration(std::string_view source, const Publisher& tree,
                                                       NodeIndex node, BuildMemory& memory) {
    const parser::Node declaration_node = tree.get_node(node);
    // Built in the result itself, fields set as their nodes come: a record
    // assembled beside it and copied in costs more than all the rest.
    Result<VariableDeclaration> result(std::in_place, declaration_node.start, declaration_node.end);
    // Refers into result, which holds a value from its construction on and is not reassigned, so
    // the reference stays good through the loop.
    VariableDeclaration& declaration = *result;
    // The record's own fields cannot show that a part is missing, since an empty text looks the
    // same as one never set.
    bool named = false;
    bool typed = false;
    for (NodeIndex child : tree.children(node)) {
        switch (rule_of(tree, child)) {
        case Rules::annotation_block:
            if (auto set = set_annotations(declaration.annotations, source, tree, child, memory); !set) {
                return pass_up(set);
            }
            break;
        case Rules::type_ref: {
            auto read = read_type_ref(source, tree, child);
            if (!read) {
                return pass_up(read);
            }
            declaration.type_n = read->type_n;
            declaration.is_array = read->is_array;
            typed = true;
            break;
        }
        case Rules::variable_name:
            declaration.name = node_text(source, tree, child);
            named = true;
            break;
        default: return unexpected_node(tree, child, location);
        }
    }
    // With both parts missing, the name is the one reported.
    if (!named) {
        return uninitialized("name", location);
    }
    if (!typed) {
        return uninitialized("type_n", location);
    }
    return result;
}

}  // namespace velmora::collect
