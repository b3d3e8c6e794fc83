#pragma once

#include <string_view>

#include "collect/errors.hpp"
#include "collect/records.hpp"
#include "parser/publisher.hpp"

namespace velmora::collect {

// The record of an `import_model` node: the path between its quotes.
Result<ImportModel> build_import_model(std::string_view source, const parser::Publisher& tree,
                                       parser::NodeIndex node);

}  // namespace velmora::collect
