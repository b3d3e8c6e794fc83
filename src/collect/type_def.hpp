#pragma once

#include <string_view>

#include "collect/errors.hpp"
#include "collect/records.hpp"
#include "collect/staging.hpp"
#include "parser/publisher.hpp"

namespace velmora::collect {

// The record of a `typedef_` node: the name it declares and the type it
// stands for.
Result<TypeDef> build_type_def(std::string_view source, const parser::Publisher& tree, parser::NodeIndex node,
                               BuildMemory& memory);

}  // namespace velmora::collect
