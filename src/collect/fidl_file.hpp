#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "collect/errors.hpp"
#include "collect/records.hpp"
#include "parser/parse.hpp"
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

// `source` parsed and its records built, as the two above do: nothing when
// the text is refused (its refusal line went to `refusals`). Where the
// predictive reader takes the text, each part of the file is built as soon
// as it is read, while its nodes are in the cache; a model error (or a
// shortage of memory) met there stands only once the whole text is known
// to parse, so a text that does not parse is refused as such. The run that
// refused a text goes to `refused` when given, for the refusal's details.
std::optional<Result<FidlFile>> read_fidl_records(std::string_view source, parser::FailureSink refusals,
                                                  KeepAlive owner = nullptr,
                                                  parser::Parsed* refused = nullptr);

}  // namespace velmora::collect
