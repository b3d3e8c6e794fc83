#pragma once

#include <string_view>

#include "collect/errors.hpp"
#include "collect/records.hpp"
#include "collect/staging.hpp"
#include "parser/publisher.hpp"

namespace velmora::collect {

// The record of a `structure` node, its fields each named once.
Result<Structure> build_structure(std::string_view source, const parser::Publisher& tree,
                                  parser::NodeIndex node, BuildMemory& memory);

}  // namespace velmora::collect
