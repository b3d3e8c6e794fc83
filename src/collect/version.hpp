#pragma once

#include <optional>
#include <string_view>

#include "collect/errors.hpp"
#include "collect/records.hpp"
#include "parser/publisher.hpp"

namespace velmora::collect {

// The record of a `version` node: its major and minor numbers.
Result<Version> build_version(std::string_view source, const parser::Publisher& tree, parser::NodeIndex node);

// Builds the version of `node` into a declaration's single version slot; a
// second version fails with the one already held.
Result<void> set_version(std::optional<Version>& slot, std::string_view source, const parser::Publisher& tree,
                         parser::NodeIndex node);

}  // namespace velmora::collect
