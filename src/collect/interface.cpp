/*
 * Builds an interface record in one pass over the node's children. Annotations and the version are
 * set on the record during the pass, while attributes, methods and nested types gather in staged
 * lists that are finished into the arena after it. The first child that fails to build, repeats a
 * name or is of an unexpected kind ends the pass with its error, so a partial record is not
 * returned.
 */
#include "collect/interface.hpp"

#include <optional>
#include <string>

#include "collect/annotation.hpp"
#include "collect/attribute.hpp"
#include "collect/method.hpp"
#include "collect/named_list.hpp"
#include "collect/tree_reading.hpp"
#include "collect/type_members.hpp"
#include "collect/version.hpp"

namespace velmora::collect {

constexpr std::string_view location = "Interface::new";

Result<Interface> build_interface(std::string_view source, const Publisher& tree, NodeIndex node,
                                  BuildMemory& memory) {
    const parser::Node interface_node = tree.get_node(node);
    Interface interface{interface_node.start, interface_node.end, {}, {}, std::nullopt, {}, {}, {}, {}, {}};
    std::optional<Text> name;
    StagedList<Attribute> attribute_list(memory.staging);
    StagedList<Method> method_list(memory.staging);
    TypeMembers types(memory.staging);
    // Each wrapper keeps a reference to its staged list and puts the duplicate check in front of
    // it, so the lists must be declared first. Attributes and methods are checked apart: an
    // attribute and a method may share a name, two methods may not.
    NamedList attributes(attribute_list);
    NamedList methods(method_list);
    // Builds the record of a child into the list of its kind.
    const auto add = [&](auto& list, auto build, NodeIndex child) {
        return build_and_add(list, build, source, tree, child, memory);
    };
    for (NodeIndex child : tree.children(node)) {
        const Rules rule = rule_of(tree, child);
        switch (rule) {
        case Rules::annotation_block:
            if (auto set = set_annotations(interface.annotations, source, tree, child, memory); !set) {
                return pass_up(set);
            }
            break;
        case Rules::variable_name: name = node_text(source, tree, child); break;
        case Rules::version:
            if (auto set = set_version(interface.version, source, tree, child); !set) {
                return pass_up(set);
            }
            break;
        case Rules::attribute:
            if (auto added = add(attributes, build_attribute, child); !added) {
                return pass_up(added);
            }
            break;
        case Rules::method:
            if (auto added = add(methods, build_method, child); !added) {
                return pass_up(added);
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
    // Tested after the loop, so an error in a member is reported ahead of a missing name.
    if (!name) {
        return uninitialized("'name'", location);
    }
    interface.name = *name;
    interface.attributes = attribute_list.finish(memory.arena);
    interface.methods = method_list.finish(memory.arena);
    types.finish(interface, memory.arena);
    return interface;
}

}  // namespace velmora::collect
