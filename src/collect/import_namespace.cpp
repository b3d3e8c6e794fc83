/*
 * Gathers the dotted name, the quoted path and the wildcard flag of one import in a single pass
 * over the node's children, whatever their order, then requires the name and the path.
 */
#include "collect/import_namespace.hpp"

#include <optional>
#include <string>
#include <vector>

#include "collect/tree_reading.hpp"

namespace velmora::collect {

constexpr std::string_view location = "ImportNamespace::new";

Result<ImportNamespace> build_import_namespace(std::string_view source, const Publisher& tree, NodeIndex node,
                                               BuildMemory& memory) {
    std::optional<List<Text>> imports;
    std::optional<Text> from;
    bool wildcard = false;
    for (NodeIndex child : tree.children(node)) {
        switch (rule_of(tree, child)) {
        case Rules::type_ref: imports = split_dotted(tree.get_node(child).text(source), memory.arena); break;
        case Rules::file_path: from = unquote(tree.get_node(child).text(source)); break;
        case Rules::wildcard: wildcard = true; break;
        default: return unexpected_node(tree, child, location);
        }
    }
    // Only the name and the path are checked: an import without a wildcard is valid and leaves the
    // flag false.
    if (!imports) {
        return uninitialized("'import'", location);
    }
    if (!from) {
        return uninitialized("'from'", location);
    }
    return ImportNamespace{PathBytes{std::move(*from)}, std::move(*imports), wildcard};
}

}  // namespace velmora::collect
