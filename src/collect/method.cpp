/*
 * Builds a method record from its node: annotations and the name are read directly, and each
 * parameter block goes to a helper that extends the list of its direction. The two directions are
 * checked apart, so one name may stand among both the inputs and the outputs, but not twice in one
 * direction, even across two blocks.
 */
#include "collect/method.hpp"

#include <optional>
#include <string>

#include "collect/annotation.hpp"
#include "collect/named_list.hpp"
#include "collect/tree_reading.hpp"
#include "collect/variable_declaration.hpp"

namespace velmora::collect {

namespace {
constexpr std::string_view location = "Method::new";
constexpr std::string_view params_location = "Method::params";

// Appends the parameters declared in an `input_params` or `output_params`
// node to `parameters`, each name once.
Result<void> build_method_params(std::string_view source, const Publisher& tree, NodeIndex block,
                                 List<VariableDeclaration>& parameters, BuildMemory& memory) {
    // A second block of the same direction continues the first.
    StagedList<VariableDeclaration> builder(memory.staging, parameters);
    // Parameters carried over from an earlier block count in the duplicate check. With 32 of them
    // the names are still scanned; with 33 the index is built here, before the first add.
    NamedList list(builder);
    for (NodeIndex child : tree.children(block)) {
        const Rules rule = rule_of(tree, child);
        // An annotation block on the in or out group itself is not kept.
        if (rule == Rules::annotation_block) {
            continue;
        }
        if (rule != Rules::variable_declaration) {
            return unexpected_node(tree, child, params_location);
        }
        auto added = build_and_add(list, build_variable_declaration, source, tree, child, memory);
        if (!added) {
            return pass_up(added);
        }
    }
    // Assigned only once every child has been added; the list then holds the earlier block's
    // parameters and the new ones together.
    parameters = builder.finish(memory.arena);
    return {};
}

}  // namespace

Result<Method> build_method(std::string_view source, const Publisher& tree, NodeIndex node,
                            BuildMemory& memory) {
    const parser::Node method_node = tree.get_node(node);
    Method method{method_node.start, method_node.end, {}, {}, {}, {}};
    std::optional<Text> name;
    for (NodeIndex child : tree.children(node)) {
        const Rules rule = rule_of(tree, child);
        switch (rule) {
        case Rules::annotation_block:
            if (auto set = set_annotations(method.annotations, source, tree, child, memory); !set) {
                return pass_up(set);
            }
            break;
        case Rules::variable_name:
        // Either kind of node can carry the name; if both were present, the later one would win.
        case Rules::type_dec: name = node_text(source, tree, child); break;
        case Rules::input_params:
        case Rules::output_params: {
            // Must stay a reference: the helper assigns the finished list through it, and a copy
            // would leave the record's own list empty.
            auto& parameters =
                rule == Rules::input_params ? method.input_parameters : method.output_parameters;
            if (auto built = build_method_params(source, tree, child, parameters, memory); !built) {
                return pass_up(built);
            }
            break;
        }
        default: return unexpected_node(tree, child, location);
        }
    }
    if (!name) {
        return uninitialized("name", location);
    }
    method.name = std::move(*name);
    return method;
}

}  // namespace velmora::collect
