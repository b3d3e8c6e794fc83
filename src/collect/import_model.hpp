#pragma once

#include <string_view>

#include "collect/errors.hpp"
#include "collect/records.hpp"
#include "parser/publisher.hpp"

namespace velmora::collect {

// ImportModel::new.
Result<ImportModel> build_import_model(std::string_view source, const parser::Publisher& tree,
                                       parser::NodeIndex node);

}  // namespace velmora::collect
