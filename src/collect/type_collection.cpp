#include "collect/type_collection.hpp"

#include <optional>
#include <string>

#include "collect/annotation.hpp"
#include "collect/enumeration.hpp"
#include "collect/named_list.hpp"
#include "collect/structure.hpp"
#include "collect/tree_reading.hpp"
#include "collect/type_def.hpp"
#include "collect/version.hpp"

namespace velmora::collect {

Result<TypeCollection> build_type_collection(std::string_view source, const Publisher& tree,
                                             NodeIndex node, BuildMemory& memory) {
    const parser::Node collection_node = tree.get_node(node);
    TypeCollection collection{collection_node.start, collection_node.end, {}, {}, std::nullopt, {}, {}, {}};
    StagedList<TypeDef> typedef_list(memory.staging);
    StagedList<Structure> structure_list(memory.staging);
    StagedList<Enumeration> enumeration_list(memory.staging);
    NamedList typedefs(typedef_list);
    NamedList structures(structure_list);
    NamedList enumerations(enumeration_list);
    for (NodeIndex child : tree.children(node)) {
        const Rules rule = rule_of(tree, child);
        if (is_bracket(rule) || is_comment(rule)) continue;
        Result<void> step;
        switch (rule) {
            case Rules::annotation_block:
                step = set_annotations(collection.annotations, source, tree, child, memory);
                break;
            case Rules::variable_name: collection.name = node_text(source, tree, child); break;
            case Rules::version: step = set_version(collection.version, source, tree, child); break;
            case Rules::structure:
                step = build_and_add(structures, build_structure, source, tree, child, memory);
                break;
            case Rules::typedef_:
                step = build_and_add(typedefs, build_type_def, source, tree, child, memory);
                break;
            case Rules::enumeration:
                step = build_and_add(enumerations, build_enumeration, source, tree, child, memory);
                break;
            default: return unexpected_node(tree, child, "TypeCollection::new");
        }
        if (!step) return std::unexpected(std::move(step.error()));
    }
    collection.typedefs = typedef_list.finish(memory.arena);
    collection.structures = structure_list.finish(memory.arena);
    collection.enumerations = enumeration_list.finish(memory.arena);
    return collection;
}

}  // namespace velmora::collect
