// The native road of one .fidl text, as the Python module takes it: parse,
// build the model, dump every record or the error's message, then dump the
// model as the Python objects show it. Shared by the fuzzer and the regression
// test of its findings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::fuzz {

// Runs the road on valid UTF-8 text. Every input must end in a model or an
// error; the result describes what went wrong instead: a fault (broken
// invariant) or a difference between the parser's roads (the predictive
// path, the exact engine with and without its shortcuts).
std::optional<std::string> run_road(std::string_view text);

}  // namespace velmora::fuzz
