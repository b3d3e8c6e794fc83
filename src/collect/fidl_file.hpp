#pragma once

#include <string>
#include <string_view>

#include "collect/errors.hpp"
#include "collect/records.hpp"
#include "parser/publisher.hpp"

namespace velmora::collect {

// The model of one parsed text, which the model (or the error, whose records
// view it too) keeps.
Result<FidlFile> build_fidl_file(std::string source_text, const parser::Publisher& tree);

// The same records over a text the caller holds: the model's texts are views
// into `source`. `owner`, when given, keeps that text alive and goes with
// the model or the error, so that they stay valid on their own.
Result<FidlFile> build_fidl_records(std::string_view source, const parser::Publisher& tree,
                                    KeepAlive owner = nullptr);

}  // namespace velmora::collect
