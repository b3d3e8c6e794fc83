#pragma once

#include <string_view>
#include <vector>

#include "collect/errors.hpp"
#include "collect/records.hpp"
#include "collect/staging.hpp"
#include "parser/publisher.hpp"

namespace velmora::collect {

// Method::new.
Result<Method> build_method(std::string_view source, const parser::Publisher& tree,
                            parser::NodeIndex node, BuildMemory& memory);

// Method::params: appends the parameters declared in an `input_params` or
// `output_params` node to `parameters`, each name once.
Result<void> build_method_params(std::string_view source, const parser::Publisher& tree,
                                 parser::NodeIndex block, List<VariableDeclaration>& parameters,
                                 BuildMemory& memory);

}  // namespace velmora::collect
