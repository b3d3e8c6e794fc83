// The body that structures and enumerations share: a name, annotations and a
// list of members, each named once.
#pragma once

#include <optional>
#include <string_view>

#include "collect/annotation.hpp"
#include "collect/named_list.hpp"
#include "collect/staging.hpp"
#include "collect/tree_reading.hpp"

namespace velmora::collect {

// The record of `node`: its members are the children of `member_rule`, each
// built with `build_member` into `Record::*members`.
template <class Record, class Member, List<Member> Record::* members, Rules member_rule, auto build_member>
Result<Record> build_member_block(std::string_view source, const Publisher& tree, NodeIndex node,
                                  BuildMemory& memory, std::string_view location) {
    const parser::Node block_node = tree.get_node(node);
    Record record{};
    record.start_position = block_node.start;
    record.end_position = block_node.end;
    std::optional<Text> name;
    StagedList<Member> member_list(memory.staging);
    NamedList named_members(member_list);
    for (NodeIndex child : tree.children(node)) {
        const Rules rule = rule_of(tree, child);
        if (rule == member_rule) {
            if (auto added = build_and_add(named_members, build_member, source, tree, child, memory);
                !added) {
                return pass_up(added);
            }
            continue;
        }
        switch (rule) {
        case Rules::type_dec: name = node_text(source, tree, child); break;
        case Rules::annotation_block:
            if (auto set = set_annotations(record.annotations, source, tree, child, memory); !set) {
                return pass_up(set);
            }
            break;
        default: return unexpected_node(tree, child, location);
        }
    }
    if (!name) {
        return uninitialized("name", location);
    }
    record.name = *name;
    record.*members = member_list.finish(memory.arena);
    return record;
}

}  // namespace velmora::collect
