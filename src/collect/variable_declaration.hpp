#pragma once

#include <string_view>

#include "collect/errors.hpp"
#include "collect/records.hpp"
#include "collect/staging.hpp"
#include "parser/publisher.hpp"

namespace velmora::collect {

// The record of a `variable_declaration` node: one field of a structure or
// parameter of a method.
Result<VariableDeclaration> build_variable_declaration(std::string_view source, const parser::Publisher& tree,
                                                       parser::NodeIndex node, BuildMemory& memory);

}  // namespace velmora::collect
