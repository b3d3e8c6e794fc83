#include "collect/fidl_file.hpp"

#include <exception>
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

bool is_ignored_at_file_level(Rules rule) { return rule == Rules::annotation_block; }

// Fills `file`'s lists, placed in its arena, from the file node's children,
// one at a time: from a whole tree, or from each part as the reader
// completes it.
class FileBuilder {
public:
    FileBuilder(std::string_view source, FidlFile& file, BuildMemory& memory)
        : source_(source),
          file_(file),
          memory_(memory),
          interface_list_(memory.staging),
          type_collection_list_(memory.staging),
          namespaces_(memory.staging),
          import_models_(memory.staging),
          interfaces_(interface_list_),
          type_collections_(type_collection_list_) {}

    Result<void> add(const Publisher& tree, NodeIndex child) {
        const Rules rule = rule_of(tree, child);
        if (is_ignored_at_file_level(rule)) {
            return {};
        }
        switch (rule) {
        case Rules::package: {
            auto package = build_package(source_, tree, child, memory_);
            if (!package) {
                return pass_up(package);
            }
            if (file_.package) {
                return std::unexpected(FidlError::duplicate_package(*file_.package));
            }
            file_.package = *package;
            return {};
        }
        case Rules::import_model: {
            auto import = build_import_model(source_, tree, child);
            if (!import) {
                return pass_up(import);
            }
            import_models_.push_back(*import);
            return {};
        }
        case Rules::import_namespace: {
            auto import = build_import_namespace(source_, tree, child, memory_);
            if (!import) {
                return pass_up(import);
            }
            namespaces_.push_back(*import);
            return {};
        }
        case Rules::interface:
            return build_and_add(interfaces_, build_interface, source_, tree, child, memory_);
        case Rules::type_collection: {
            auto collection = build_type_collection(source_, tree, child, memory_);
            if (!collection) {
                return pass_up(collection);
            }
            if (collection->name.empty()) {
                // The build ends here, so the text itself becomes the payload.
                const Text where = source_.substr(collection->start_position, 0);
                return std::unexpected(
                    FidlError::type_collection_name_missing(std::string(source_)).found_at(where));
            }
            return type_collections_.add(*collection);
        }
        default: return unexpected_node(tree, child, location);
        }
    }

    void finish() {
        file_.namespaces = namespaces_.finish(memory_.arena);
        file_.import_models = import_models_.finish(memory_.arena);
        file_.interfaces = interface_list_.finish(memory_.arena);
        file_.type_collections = type_collection_list_.finish(memory_.arena);
    }

private:
    std::string_view source_;
    FidlFile& file_;
    BuildMemory& memory_;
    StagedList<Interface> interface_list_;
    StagedList<TypeCollection> type_collection_list_;
    StagedList<ImportNamespace> namespaces_;
    StagedList<ImportModel> import_models_;
    NamedList<StagedList<Interface>> interfaces_;
    NamedList<StagedList<TypeCollection>> type_collections_;
};

// Fills `file`'s lists from a whole tree.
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
    FileBuilder builder(source, file, memory);
    for (NodeIndex child : tree.children(file_node)) {
        if (auto added = builder.add(tree, child); !added) {
            return added;
        }
    }
    builder.finish();
    return {};
}

// Records take about 15 bytes per node of the tree; with a little more room
// than that, most files fit in the first block.
std::size_t expected_model_bytes(std::size_t nodes) { return nodes * 20; }
// Without a tree to count: records take about 1.1 bytes per byte of text.
std::size_t expected_model_bytes_of_text(std::size_t bytes) { return bytes + bytes / 4 + 256; }

FidlFile file_with_arena(std::size_t expected_bytes) {
    FidlFile file;
    file.arena = RecordArena(expected_bytes);
    return file;
}

// The message of a build that ran out of memory, told as a parse that runs
// out is, with what the build held (given back before it is made).
MemoryShortage build_shortage(std::size_t text_bytes, std::size_t held) {
    std::string message = "building the model of a text of " + byte_size(text_bytes) + " ran out of memory";
    if (held != 0) {
        message += " after taking " + byte_size(held);
    }
    return MemoryShortage(message);
}

// The build of the parts the predictive reader hands over, as they come.
struct PartBuild {
    PartBuild(std::string_view source, Staging& staging)
        : file(file_with_arena(expected_model_bytes_of_text(source.size()))),
          memory{file.arena, staging},
          builder(source, file, memory),
          text_bytes(source.size()) {}

    static void take(void* context, const Publisher& tree, NodeIndex part) {
        auto& build = *static_cast<PartBuild*>(context);
        if (build.error || build.out_of_memory) {
            return;
        }
        try {
            if (!build.checked) {
                // The first block of the records is the least a model takes,
                // checked as a whole tree's build checks it.
                build.checked = true;
                if (const std::size_t need = expected_model_bytes_of_text(build.text_bytes);
                    need >= checked_need) {
                    check_memory_left(build.text_bytes, need);
                }
            }
            if (auto added = build.builder.add(tree, part); !added) {
                build.error = std::move(added.error());
            }
        } catch (const MemoryShortage&) {
            build.out_of_memory = true;
            build.shortage = std::current_exception();
        } catch (const std::bad_alloc&) {
            build.out_of_memory = true;
            build.held = build.file.arena.reserved_bytes() + build.memory.staging.reserved_bytes();
        }
    }

    FidlFile file;
    BuildMemory memory;
    FileBuilder builder;
    std::size_t text_bytes;
    std::optional<FidlError> error;
    bool checked = false;
    bool out_of_memory = false;
    std::exception_ptr shortage;  // a shortage already told, or nothing
    std::size_t held = 0;         // what the build held when it ran out
};

// A shortage the build met while reading, raised once the text is known to
// parse, with what the build held given back first.
[[noreturn]] void raise_shortage(std::optional<PartBuild>& build) {
    const std::exception_ptr told = build->shortage;
    const std::size_t text_bytes = build->text_bytes;
    const std::size_t held = build->held;
    build.reset();
    if (told) {
        std::rethrow_exception(told);
    }
    throw build_shortage(text_bytes, held);
}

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

std::optional<Result<FidlFile>> read_fidl_records(std::string_view source, parser::FailureSink refusals,
                                                  KeepAlive owner, parser::Parsed* refused) {
    struct Trim {
        Staging& staging;
        ~Trim() { staging.trim(); }
    } trim{thread_staging()};
    std::optional<PartBuild> build(std::in_place, source, trim.staging);
    const parser::PartSink parts{&PartBuild::take, &*build};
    parser::Parsed parsed = parser::parse_with_cutoff(source, refusals, {.parts = &parts});
    if (!parsed.tree) {
        if (refused != nullptr) {
            *refused = std::move(parsed);
        }
        return std::nullopt;
    }
    if (!parsed.parts_taken) {
        // The exact engine made the tree: whatever the reader handed over
        // before it gave up is dropped, and the whole tree is built.
        build.reset();
        return build_fidl_records(source, *parsed.tree, std::move(owner));
    }
    if (build->out_of_memory) {
        raise_shortage(build);
    }
    if (build->error) {
        auto kept = std::make_shared<KeptForError>(std::move(owner), std::move(build->file.arena));
        return std::unexpected(std::move(*build->error).keeping(std::move(kept)));
    }
    build->builder.finish();
    FidlFile file = std::move(build->file);
    file.text_owner = std::move(owner);
    return file;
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
        const std::size_t held = file.arena.reserved_bytes() + trim.staging.reserved_bytes();
        file.arena = RecordArena();
        trim.staging.trim();
        throw build_shortage(source.size(), held);
    }
    if (!built) {
        auto kept = std::make_shared<KeptForError>(std::move(owner), std::move(file.arena));
        return std::unexpected(std::move(built.error()).keeping(std::move(kept)));
    }
    file.text_owner = std::move(owner);
    return file;
}

}  // namespace velmora::collect
