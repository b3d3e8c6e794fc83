#include "collect/enumeration.hpp"

#include <optional>
#include <string>

#include "collect/annotation.hpp"
#include "collect/enum_value.hpp"
#include "collect/named_list.hpp"
#include "collect/tree_reading.hpp"

namespace velmora::collect {

constexpr std::string_view location = "Enumeration::new";

Result<Enumeration> build_enumeration(std::string_view source, const Publisher& tree, NodeIndex node,
                                      BuildMemory& memory) {
    const parser::Node enumeration_node = tree.get_node(node);
    Enumeration enumeration{enumeration_node.start, enumeration_node.end, {}, {}, {}};
    std::optional<Text> name;
    StagedList<EnumValue> value_list(memory.staging);
    NamedList values(value_list);
    for (NodeIndex child : tree.children(node)) {
        const Rules rule = rule_of(tree, child);
        if (is_bracket(rule) || is_comment(rule)) {
            continue;
        }
        switch (rule) {
        case Rules::type_dec: name = node_text(source, tree, child); break;
        case Rules::enum_value: {
            auto added = build_and_add(values, build_enum_value, source, tree, child, memory);
            if (!added) {
                return pass_up(added);
            }
            break;
        }
        case Rules::annotation_block:
            if (auto set = set_annotations(enumeration.annotations, source, tree, child, memory); !set) {
                return pass_up(set);
            }
            break;
        default: return unexpected_node(tree, child, location);
        }
    }
    if (!name) {
        return uninitialized("name", location);
    }
    enumeration.name = *name;
    enumeration.values = value_list.finish(memory.arena);
    return enumeration;
}

}  // namespace velmora::collect
