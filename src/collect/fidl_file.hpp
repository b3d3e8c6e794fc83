#pragma once

#include <string>
#include <string_view>

#include "collect/errors.hpp"
#include "collect/records.hpp"
#include "parser/publisher.hpp"

namespace velmora::collect {

// FidlFile::new: the model of one parsed text. The text is moved into the
// model on success and released on failure.
Result<FidlFile> build_fidl_file(std::string source_text, const parser::Publisher& tree);

// The same records without keeping the text (`source_text` stays empty), for
// callers that drop it anyway: no copy of the text.
Result<FidlFile> build_fidl_records(std::string_view source, const parser::Publisher& tree);

}  // namespace velmora::collect
