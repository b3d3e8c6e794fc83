#pragma once

#include <string_view>

#include "collect/errors.hpp"
#include "collect/records.hpp"
#include "collect/staging.hpp"
#include "parser/publisher.hpp"

namespace velmora::collect {

// The record of an `attribute` node: its annotations, name and type as written.
Result<Attribute> build_attribute(std::string_view source, const parser::Publisher& tree,
                                  parser::NodeIndex node, BuildMemory& memory);

}  // namespace velmora::collect
