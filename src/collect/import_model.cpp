/*
 * Turns one import node into a record holding its path without the quotes; a child of another kind
 * ends the build with an error that carries this location.
 */
#include "collect/import_model.hpp"

#include <optional>
#include <string>

#include "collect/tree_reading.hpp"

namespace velmora::collect {

constexpr std::string_view location = "ImportModel::new";

Result<ImportModel> build_import_model(std::string_view source, const Publisher& tree, NodeIndex node) {
    std::optional<Text> file_path;
    for (NodeIndex child : tree.children(node)) {
        const Rules rule = rule_of(tree, child);
        if (rule != Rules::file_path) {
            return unexpected_node(tree, child, location);
        }
        // A later path child would replace an earlier one.
        file_path = unquote(tree.get_node(child).text(source));
    }
    if (!file_path) {
        return uninitialized("filepath", location);
    }
    return ImportModel{PathBytes{std::move(*file_path)}};
}

}  // namespace velmora::collect
