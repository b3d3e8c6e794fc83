#pragma once

#include <string_view>
#include <vector>

#include "collect/errors.hpp"
#include "collect/records.hpp"
#include "parser/publisher.hpp"

namespace velmora::collect {

// Annotation::new: the annotations of one annotation block, in source order.
Result<std::vector<Annotation>> build_annotations(std::string_view source,
                                                  const parser::Publisher& tree,
                                                  parser::NodeIndex block);

// The annotations of `block` put into `slot`, where a record keeps them.
Result<void> set_annotations(std::vector<Annotation>& slot, std::string_view source,
                             const parser::Publisher& tree, parser::NodeIndex block);

}  // namespace velmora::collect
