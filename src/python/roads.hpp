// The two roads from input to a loaded file: a file on disk, a text in memory.
#pragma once

#include <string>
#include <string_view>

#include "collect/errors.hpp"
#include "python/views.hpp"

namespace velmora::python {

// Reads the file at `open_path`, checks it is UTF-8, parses, builds and
// makes its view; `display_path` names it in messages and becomes `file_path`.
collect::Result<view::FidlFile> load_fidl_file(std::string_view open_path, std::string display_path);

// Parses, builds and views a text held in memory (`file_path` stays absent);
// `owner` keeps that text alive for the model's texts, which view it.
collect::Result<view::FidlFile> load_fidl_text(std::string_view text, collect::TextOwner owner);

}  // namespace velmora::python
