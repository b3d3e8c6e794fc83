#pragma once

#include <string_view>
#include <vector>

#include "collect/errors.hpp"
#include "collect/records.hpp"
#include "collect/staging.hpp"
#include "parser/publisher.hpp"

namespace velmora::collect {

// The annotations of one `annotation_block` node, in source order, put into
// `slot`, where a record keeps them.
Result<void> set_annotations(List<Annotation>& slot, std::string_view source, const parser::Publisher& tree,
                             parser::NodeIndex block, BuildMemory& memory);

}  // namespace velmora::collect
