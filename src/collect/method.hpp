#pragma once

#include <string_view>
#include <vector>

#include "collect/errors.hpp"
#include "collect/records.hpp"
#include "collect/staging.hpp"
#include "parser/publisher.hpp"

namespace velmora::collect {

// The record of a `method` node: its in and out parameters, each named once
// per direction; a second block of one direction continues the first.
Result<Method> build_method(std::string_view source, const parser::Publisher& tree, parser::NodeIndex node,
                            BuildMemory& memory);

}  // namespace velmora::collect
