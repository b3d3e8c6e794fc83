#pragma once

#include <string>
#include <string_view>

#include "collect/errors.hpp"
#include "collect/records.hpp"
#include "parser/publisher.hpp"

namespace velmora::collect {

// A type reference read into its name and array flag.
struct TypeRef {
    Text type_n;
    bool is_array = false;
};

// A `type_ref` node read into its parts: the name is the text before the
// array suffix.
Result<TypeRef> read_type_ref(std::string_view source, const parser::Publisher& tree, parser::NodeIndex node);

}  // namespace velmora::collect
