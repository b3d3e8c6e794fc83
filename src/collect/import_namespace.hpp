#pragma once

#include <string_view>

#include "collect/errors.hpp"
#include "collect/records.hpp"
#include "collect/staging.hpp"
#include "parser/publisher.hpp"

namespace velmora::collect {

// The record of an `import_namespace` node: the imported dotted name, the
// path it is imported from and whether it ends in .*.
Result<ImportNamespace> build_import_namespace(std::string_view source, const parser::Publisher& tree,
                                               parser::NodeIndex node, BuildMemory& memory);

}  // namespace velmora::collect
