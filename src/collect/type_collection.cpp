/*
 * Builds the record of a type collection in one pass over the node's children. Annotations, name
 * and version go straight into the record, while typedefs, structures and enumerations gather in
 * the staging area and reach the arena only after the last child. The first child that fails or is
 * not expected ends the build with its error.
 */
#include "collect/type_collection.hpp"

#include <optional>
#include <string>

#include "collect/annotation.hpp"
#include "collect/named_list.hpp"
#include "collect/tree_reading.hpp"
#include "collect/type_members.hpp"
#include "collect/version.hpp"

namespace velmora::collect {

constexpr std::string_view location = "TypeCollection::new";

Result<TypeCollection> build_type_collection(std::string_view source, const Publisher& tree, NodeIndex node,
                                             BuildMemory& memory) {
    const parser::Node collection_node = tree.get_node(node);
    TypeCollection collection{collection_node.start, collection_node.end, {}, {}, std::nullopt, {}, {}, {}};
    // On an early return its destructor takes the members staged so far off their stacks, so a
    // failed build leaves nothing behind for the next.
    TypeMembers types(memory.staging);
    for (NodeIndex child : tree.children(node)) {
        const Rules rule = rule_of(tree, child);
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
        case Rules::typedef_:
        case Rules::structure:
        case Rules::enumeration:
            if (auto added = types.add(source, tree, child, memory); !added) {
                return pass_up(added);
            }
            break;
        default: return unexpected_node(tree, child, location);
        }
    }
    // Must come before the return: members still staged when types goes are dropped.
    types.finish(collection, memory.arena);
    return collection;
}

}  // namespace velmora::collect
