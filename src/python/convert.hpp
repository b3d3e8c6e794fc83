// From the model of one file to the view records its Python objects show.
#pragma once

#include <optional>
#include <string>

#include "collect/records.hpp"
#include "python/views.hpp"

namespace velmora::python {

// Takes the model over: texts and lists move into the view; positions and
// the source text are dropped.
view::FidlFile convert_file(collect::FidlFile&& model, std::optional<std::string> path);

}  // namespace velmora::python
