#include "collect/enumeration.hpp"

#include <optional>
#include <string>

#include "collect/annotation.hpp"
#include "collect/enum_value.hpp"
#include "collect/named_list.hpp"
#include "collect/tree_reading.hpp"

namespace velmora::collect {

Result<Enumeration> build_enumeration(std::string_view source, const Publisher& tree,
                                      NodeIndex node, BuildMemory& memory) {
    const parser::Node enumeration_node = tree.get_node(node);
    Enumeration enumeration{enumeration_node.start, enumeration_node.end, {}, {}, {}};
    std::optional<Text> name;
    StagedList<EnumValue> value_list(memory.staging);
    NamedList values(value_list);
    for (NodeIndex child : tree.children(node)) {
        const Rules rule = rule_of(tree, child);
        if (is_bracket(rule) || is_comment(rule)) continue;
        switch (rule) {
            case Rules::type_dec: name = node_text(source, tree, child); break;
            case Rules::enum_value: {
                auto value = build_enum_value(source, tree, child, memory);
                if (!value) return std::unexpected(std::move(value.error()));
                if (auto added = values.add(*value); !added) {
                    return std::unexpected(std::move(added.error()));
                }
                break;
            }
            case Rules::annotation_block:
                if (auto set = set_annotations(enumeration.annotations, source, tree, child, memory); !set) {
                    return std::unexpected(std::move(set.error()));
                }
                break;
            default: return unexpected_node(tree, child, "Enumeration::new");
        }
    }
    if (!name) return program_bug("Uninitialized value: name in Enumeration::new");
    enumeration.name = *name;
    enumeration.values = value_list.finish(memory.arena);
    return enumeration;
}

}  // namespace velmora::collect
