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

constexpr std::string_view location = "TypeCollection::new";

Result<TypeCollection> build_type_collection(std::string_view source, const Publisher& tree, NodeIndex node,
                                             BuildMemory& memory) {
    const parser::Node collection_node = tree.get_node(node);
    TypeCollection collection{collection_node.start, collection_node.end, {}, {}, std::nullopt, {}, {}, {}};
    StagedList<TypeDef> typedef_list(memory.staging);
    StagedList<Structure> structure_list(memory.staging);
    StagedList<Enumeration> enumeration_list(memory.staging);
    NamedList typedefs(typedef_list);
    NamedList structures(structure_list);
    NamedList enumerations(enumeration_list);
    // Builds the record of a child into the list of its kind.
    const auto add = [&](auto& list, auto build, NodeIndex child) {
        return build_and_add(list, build, source, tree, child, memory);
    };
    for (NodeIndex child : tree.children(node)) {
        const Rules rule = rule_of(tree, child);
        if (is_bracket(rule) || is_comment(rule)) {
            continue;
        }
        switch (rule) {
        case Rules::annotation_block:
            if (auto set = set_annotations(collection.annotations, source, tree, child, memory); !set) {
                return pass_up(set);
            }
            break;
        case Rules::variable_name: collection.name = node_text(source, tree, child); break;
        case Rules::version:
            if (auto set = set_version(collection.version, source, tree, child); !set) {
                return pass_up(set);
            }
            break;
        case Rules::structure:
            if (auto added = add(structures, build_structure, child); !added) {
                return pass_up(added);
            }
            break;
        case Rules::typedef_:
            if (auto added = add(typedefs, build_type_def, child); !added) {
                return pass_up(added);
            }
            break;
        case Rules::enumeration:
            if (auto added = add(enumerations, build_enumeration, child); !added) {
                return pass_up(added);
            }
            break;
        default: return unexpected_node(tree, child, location);
        }
    }
    collection.typedefs = typedef_list.finish(memory.arena);
    collection.structures = structure_list.finish(memory.arena);
    collection.enumerations = enumeration_list.finish(memory.arena);
    return collection;
}

}  // namespace velmora::collect
