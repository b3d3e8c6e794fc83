#pragma once

#include <string_view>

#include "collect/errors.hpp"
#include "collect/records.hpp"
#include "collect/staging.hpp"
#include "parser/publisher.hpp"

namespace velmora::collect {

// The record of a `package` node: its dotted name cut into parts.
Result<Package> build_package(std::string_view source, const parser::Publisher& tree, parser::NodeIndex node,
                              BuildMemory& memory);

}  // namespace velmora::collect
