#include "collect/fidl_file.hpp"

#include <utility>

#include "collect/import_model.hpp"
#include "collect/import_namespace.hpp"
#include "collect/interface.hpp"
#include "collect/named_list.hpp"
#include "collect/package.hpp"
#include "collect/tree_reading.hpp"
#include "collect/type_collection.hpp"

namespace velmora::collect {

namespace {

constexpr std::string_view location = "SymblTable::create_symbol_table";

bool is_ignored_at_file_level(Rules rule) {
    return is_comment(rule) || is_bracket(rule) || rule == Rules::annotation_block;
}

Result<FidlFile> build_records(std::string_view source, const Publisher& tree) {
    const parser::Publisher::Children top = tree.children(0);
    // The parse driver never hands over a tree without the file's node.
    if (top.empty()) return program_bug("Uninitialized value: file node in FidlFile::new");
    const NodeIndex file_node = *top.begin();
    if (rule_of(tree, file_node) != Rules::Grammar) return unexpected_node(tree, file_node, location);

    FidlFile file;
    const ChildCounts counts(tree, file_node);
    NamedList interfaces(file.interfaces, counts[Rules::interface]);
    NamedList type_collections(file.type_collections, counts[Rules::type_collection]);
    file.namespaces.reserve(counts[Rules::import_namespace]);
    file.import_models.reserve(counts[Rules::import_model]);
    for (NodeIndex child : tree.children(file_node)) {
        const Rules rule = rule_of(tree, child);
        if (is_ignored_at_file_level(rule)) continue;
        Result<void> step;
        switch (rule) {
            case Rules::package: {
                auto package = build_package(source, tree, child);
                if (!package) return std::unexpected(std::move(package.error()));
                if (file.package) return std::unexpected(FidlError::duplicate_package(*file.package));
                file.package = std::move(*package);
                break;
            }
            case Rules::import_model: {
                auto import = build_import_model(source, tree, child);
                if (!import) return std::unexpected(std::move(import.error()));
                file.import_models.push_back(std::move(*import));
                break;
            }
            case Rules::import_namespace: {
                auto import = build_import_namespace(source, tree, child);
                if (!import) return std::unexpected(std::move(import.error()));
                file.namespaces.push_back(std::move(*import));
                break;
            }
            case Rules::interface:
                step = build_and_add(interfaces, build_interface, source, tree, child);
                break;
            case Rules::type_collection: {
                auto collection = build_type_collection(source, tree, child);
                if (!collection) return std::unexpected(std::move(collection.error()));
                if (collection->name.empty()) {
                    // The build ends here, so the text itself becomes the payload.
                    return std::unexpected(
                        FidlError::type_collection_name_missing(std::string(source)));
                }
                step = type_collections.add(std::move(*collection));
                break;
            }
            default: return unexpected_node(tree, child, location);
        }
        if (!step) return std::unexpected(std::move(step.error()));
    }
    return file;
}

}  // namespace

Result<FidlFile> build_fidl_file(std::string source_text, const Publisher& tree) {
    auto text = std::make_shared<const std::string>(std::move(source_text));
    return build_fidl_records(*text, tree, text);
}

Result<FidlFile> build_fidl_records(std::string_view source, const Publisher& tree, TextOwner owner) {
    auto file = build_records(source, tree);
    if (!file) return std::unexpected(std::move(file.error()).keeping(std::move(owner)));
    file->text_owner = std::move(owner);
    return file;
}

}  // namespace velmora::collect
