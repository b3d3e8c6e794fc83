#include "collect/interface.hpp"

#include <optional>
#include <string>

#include "collect/annotation.hpp"
#include "collect/attribute.hpp"
#include "collect/enumeration.hpp"
#include "collect/method.hpp"
#include "collect/named_list.hpp"
#include "collect/structure.hpp"
#include "collect/tree_reading.hpp"
#include "collect/type_def.hpp"
#include "collect/version.hpp"

namespace velmora::collect {

Result<Interface> build_interface(std::string_view source, const Publisher& tree, NodeIndex node, BuildMemory& memory) {
    const parser::Node interface_node = tree.get_node(node);
    Interface interface{interface_node.start, interface_node.end, {}, {}, std::nullopt, {}, {}, {}, {}, {}};
    std::optional<Text> name;
    StagedList<Attribute> attribute_list(memory.staging);
    StagedList<Method> method_list(memory.staging);
    StagedList<Structure> structure_list(memory.staging);
    StagedList<TypeDef> typedef_list(memory.staging);
    StagedList<Enumeration> enumeration_list(memory.staging);
    NamedList attributes(attribute_list);
    NamedList methods(method_list);
    NamedList structures(structure_list);
    NamedList typedefs(typedef_list);
    NamedList enumerations(enumeration_list);
    for (NodeIndex child : tree.children(node)) {
        const Rules rule = rule_of(tree, child);
        if (is_bracket(rule) || is_comment(rule)) continue;
        Result<void> step;
        switch (rule) {
            case Rules::annotation_block:
                step = set_annotations(interface.annotations, source, tree, child, memory);
                break;
            case Rules::variable_name: name = node_text(source, tree, child); break;
            case Rules::version: step = set_version(interface.version, source, tree, child); break;
            case Rules::attribute:
                step = build_and_add(attributes, build_attribute, source, tree, child, memory);
                break;
            case Rules::method: step = build_and_add(methods, build_method, source, tree, child, memory); break;
            case Rules::structure:
                step = build_and_add(structures, build_structure, source, tree, child, memory);
                break;
            case Rules::typedef_:
                step = build_and_add(typedefs, build_type_def, source, tree, child, memory);
                break;
            case Rules::enumeration:
                step = build_and_add(enumerations, build_enumeration, source, tree, child, memory);
                break;
            default: return unexpected_node(tree, child, "Interface::new");
        }
        if (!step) return std::unexpected(std::move(step.error()));
    }
    if (!name) return program_bug("Uninitialized value: 'name' in Interface::new");
    interface.name = *name;
    interface.attributes = attribute_list.finish(memory.arena);
    interface.structures = structure_list.finish(memory.arena);
    interface.typedefs = typedef_list.finish(memory.arena);
    interface.methods = method_list.finish(memory.arena);
    interface.enumerations = enumeration_list.finish(memory.arena);
    return interface;
}

}  // namespace velmora::collect
