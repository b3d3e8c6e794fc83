#pragma once

#include <string_view>

#include "collect/errors.hpp"
#include "collect/records.hpp"
#include "collect/staging.hpp"
#include "parser/publisher.hpp"

namespace velmora::collect {

// The record of a `type_collection` node, each kind of member named once. A
// collection without a name comes back with an empty name; the file builder
// refuses it.
Result<TypeCollection> build_type_collection(std::string_view source, const parser::Publisher& tree,
                                             parser::NodeIndex node, BuildMemory& memory);

}  // namespace velmora::collect
