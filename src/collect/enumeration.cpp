/*
 * Hands the generic member-block builder the list an enumeration fills and the builder for its
 * enumerators, so the walk over the node is shared code.
 */
#include "collect/enumeration.hpp"

#include "collect/enum_value.hpp"
#include "collect/member_block.hpp"

namespace velmora::collect {

constexpr std::string_view location = "Enumeration::new";

Result<Enumeration> build_enumeration(std::string_view source, const Publisher& tree, NodeIndex node,
                                      BuildMemory& memory) {
    return build_member_block<Enumeration, EnumValue, &Enumeration::values, Rules::enum_value,
                              build_enum_value>(source, tree, node, memory, location);
}

}  // namespace velmora::collect
