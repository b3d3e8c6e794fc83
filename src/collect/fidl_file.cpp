#include "collect/fidl_file.hpp"

#include <new>
#include <string>
#include <utility>

#include "collect/import_model.hpp"
#include "collect/import_namespace.hpp"
#include "collect/interface.hpp"
#include "collect/named_list.hpp"
#include "collect/package.hpp"
#include "collect/staging.hpp"
#include "collect/tree_reading.hpp"
#include "collect/type_collection.hpp"
#include "common/memory_shortage.hpp"

namespace velmora::collect {

namespace {

// A child the file does not expect is reported under the table the file's
// children fill; a missing file node under the file's own builder.
constexpr std::string_view location = "SymblTable::create_symbol_table";
constexpr std::string_view file_location = "FidlFile::new";

bool is_ignored_at_file_level(Rules rule) {
    return is_comment(rule) || is_bracket(rule) || rule == Rules::annotation_block;
}

// Fills `file`'s lists, placed in its arena.
Result<void> build_records(std::string_view source, const Publisher& tree, FidlFile& file,
                           BuildMemory& memory) {
    const parser::Publisher::Children top = tree.children(0);
    // The parse driver never hands over a tree without the file's node.
    if (top.empty()) {
        return uninitialized("file node", file_location);
    }
    const NodeIndex file_node = *top.begin();
    if (rule_of(tree, file_node) != Rules::Grammar) {
        return unexpected_node(tree, file_node, location);
    }

    StagedList<Interface> interface_list(memory.staging);
    StagedList<TypeCollection> type_collection_list(memory.staging);
    StagedList<ImportNamespace> namespaces(memory.staging);
    StagedList<ImportModel> import_models(memory.staging);
    NamedList interfaces(interface_list);
    NamedList type_collections(type_collection_list);

    for (NodeIndex child : tree.children(file_node)) {
        const Rules rule = rule_of(tree, child);
        if (is_ignored_at_file_level(rule)) {
            continue;
        }
        switch (rule) {
        case Rules::package: {
            auto package = build_package(source, tree, child, memory);
            if (!package) {
                return pass_up(package);
            }
            if (file.package) {
                return std::unexpected(FidlError::duplicate_package(*file.package));
            }
            file.package = *package;
            break;
        }
        case Rules::import_model: {
            auto import = build_import_model(source, tree, child);
            if (!import) {
                return pass_up(import);
            }
            import_models.push_back(*import);
            break;
        }
        case Rules::import_namespace: {
            auto import = build_import_namespace(source, tree, child, memory);
            if (!import) {
                return pass_up(import);
            }
            namespaces.push_back(*import);
            break;
        }
        case Rules::interface: {
            auto added = build_and_add(interfaces, build_interface, source, tree, child, memory);
            if (!added) {
                return pass_up(added);
            }
            break;
        }
        case Rules::type_collection: {
            auto collection = build_type_collection(source, tree, child, memory);
            if (!collection) {
                return pass_up(collection);
            }
            if (collection->name.empty()) {
                // The build ends here, so the text itself becomes the payload.
                const Text where = source.substr(collection->start_position, 0);
                return std::unexpected(
                    FidlError::type_collection_name_missing(std::string(source)).found_at(where));
            }
            if (auto added = type_collections.add(*collection); !added) {
                return pass_up(added);
            }
            break;
        }
        default: return unexpected_node(tree, child, location);
        }
    }
    file.namespaces = namespaces.finish(memory.arena);
    file.import_models = import_models.finish(memory.arena);
    file.interfaces = interface_list.finish(memory.arena);
    file.type_collections = type_collection_list.finish(memory.arena);
    return {};
}

// Records take about 15 bytes per node of the tree; with a little more room
// than that, most files fit in the first block.
std::size_t expected_model_bytes(std::size_t nodes) { return nodes * 20; }

// What an error keeps alive: the text and the arena its records view.
struct KeptForError {
    KeepAlive text;
    RecordArena arena;
};

}  // namespace

Result<FidlFile> build_fidl_file(std::string source_text, const Publisher& tree) {
    auto text = std::make_shared<const std::string>(std::move(source_text));
    return build_fidl_records(*text, tree, text);
}

Result<FidlFile> build_fidl_records(std::string_view source, const Publisher& tree, KeepAlive owner) {
    // The first block of the records is the least a model takes: a model
    // that certainly cannot get it is refused before the build starts, as a
    // parse is.
    const std::size_t model_bytes = expected_model_bytes(tree.size());
    if (model_bytes >= checked_need) {
        check_memory_left(source.size(), model_bytes);
    }
    FidlFile file;
    file.arena = RecordArena(model_bytes);
    // The staging stacks are trimmed however the build ends, a memory
    // shortage included.
    struct Trim {
        Staging& staging;
        ~Trim() { staging.trim(); }
    } trim{thread_staging()};
    BuildMemory memory{file.arena, trim.staging};
    Result<void> built;
    try {
        built = build_records(source, tree, file, memory);
    } catch (const MemoryShortage&) {
        throw;
    } catch (const std::bad_alloc&) {
        // Told as a parse that runs out is, with what the build held; that
        // is given back before the message is made.
        const std::size_t held = file.arena.reserved_bytes() + trim.staging.reserved_bytes();
        file.arena = RecordArena();
        trim.staging.trim();
        std::string message =
            "building the model of a text of " + byte_size(source.size()) + " ran out of memory";
        if (held != 0) {
            message += " after taking " + byte_size(held);
        }
        throw MemoryShortage(message);
    }
    if (!built) {
        auto kept = std::make_shared<KeptForError>(std::move(owner), std::move(file.arena));
        return std::unexpected(std::move(built.error()).keeping(std::move(kept)));
    }
    file.text_owner = std::move(owner);
    return file;
}

}  // namespace velmora::collect
