/*
 * Cuts the dotted name of a package node into parts; children of one kind are accepted, and a
 * later one would replace the path of an earlier one.
 */
#include "collect/package.hpp"

#include <optional>
#include <string>
#include <vector>

#include "collect/tree_reading.hpp"

namespace velmora::collect {

constexpr std::string_view location = "Package::new";

Result<Package> build_package(std::string_view source, const Publisher& tree, NodeIndex node,
                              BuildMemory& memory) {
    std::optional<List<Text>> path;
    for (NodeIndex child : tree.children(node)) {
        const Rules rule = rule_of(tree, child);
        if (rule != Rules::type_ref) {
            return unexpected_node(tree, child, location);
        }
        path = split_dotted(tree.get_node(child).text(source), memory.arena);
    }
    // A missing name is returned as a program_bug error here, not through uninitialized as in the
    // import builders.
    if (!path) {
        return program_bug("Uninitialized value in " + std::string(location));
    }
    return Package{*path};
}

}  // namespace velmora::collect
