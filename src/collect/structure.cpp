/*
 * Builds a structure's record through the shared member-block builder, chosen at compile time by
 * its template arguments: the record and member types, the list to fill, the members' rule and
 * their build function.
 */
#include "collect/structure.hpp"

#include "collect/member_block.hpp"
#include "collect/variable_declaration.hpp"

namespace velmora::collect {

constexpr std::string_view location = "Structure::new";

Result<Structure> build_structure(std::string_view source, const Publisher& tree, NodeIndex node,
                                  BuildMemory& memory) {
    return build_member_block<Structure, VariableDeclaration, &Structure::contents,
                              Rules::variable_declaration, build_variable_declaration>(source, tree, node,
                                                                                       memory, location);
}

}  // namespace velmora::collect
