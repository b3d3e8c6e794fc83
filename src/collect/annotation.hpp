#pragma once

#include <string_view>
#include <vector>

#include "collect/errors.hpp"
#include "collect/records.hpp"
#include "collect/staging.hpp"
#include "parser/publisher.hpp"

namespace velmora::collect {

// Annotation::new: the annotations of one annotation block, in source order.
Result<List<Annotation>> build_annotations(std::string_view source, const parser::Publisher& tree,
                                           parser::NodeIndex block, BuildMemory& memory);

// The annotations of `block` put into `slot`, where a record keeps them.
Result<void> set_annotations(List<Annotation>& slot, std::string_view source, const parser::Publisher& tree,
                             parser::NodeIndex block, BuildMemory& memory);

}  // namespace velmora::collect
