/*
 * Sends each type definition node to the builder and named list of its kind, chosen by the node's
 * rule.
 */
#include "collect/type_members.hpp"

#include "collect/enumeration.hpp"
#include "collect/structure.hpp"
#include "collect/type_def.hpp"
#include "common/fault.hpp"

namespace velmora::collect {

Result<void> TypeMembers::add(std::string_view source, const parser::Publisher& tree, parser::NodeIndex child,
                              BuildMemory& memory) {
    switch (tree.get_node(child).rule) {
    case parser::Rules::typedef_:
        return build_and_add(typedefs_, build_type_def, source, tree, child, memory);
    case parser::Rules::structure:
        return build_and_add(structures_, build_structure, source, tree, child, memory);
    case parser::Rules::enumeration:
        return build_and_add(enumerations_, build_enumeration, source, tree, child, memory);
    // Callers must pick out the three rules first, as the collection builder's switch does;
    // another rule here is a program bug and throws Fault, not an error Result.
    default: fault("a type member of another rule");
    }
}

}  // namespace velmora::collect
