// The two roads from input to a loaded file: a file on disk, a text in memory.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "collect/errors.hpp"
#include "common/keep_alive.hpp"
#include "python/views.hpp"

namespace velmora::python {

// A load ended by Python code that ran during it and raised: a signal
// handler run while a read waited, or sys.stdout failing to take the refusal
// line. That exception is set and goes to the caller as it is.
struct PythonRaised {};

using LoadFailure = std::variant<collect::FidlError, PythonRaised>;

template <class T>
using LoadResult = std::expected<T, LoadFailure>;

// Runs the handlers of the signals that arrived: true when one raised, its
// exception set, which ends the work that asked (a StopCheck's should_stop).
bool signal_handler_raised(void*);

// Reads the file at `open_path` (a signal that arrives meanwhile runs its
// handler, which may end the read), parses, builds and makes its view;
// `display_path` names it in messages and becomes `file_path`. It is taken
// only once the file has been read, so `open_path` may view it.
LoadResult<view::FidlFile> load_fidl_file(std::string_view open_path, std::string&& display_path);

// Parses, builds and views a text held in memory (`file_path` stays absent);
// `owner` keeps that text alive for the model's texts, which view it.
LoadResult<view::FidlFile> load_fidl_text(std::string_view text, KeepAlive owner);

// Sets the Python exception of a failed load: ValueError for a model error;
// a Python exception is already set.
void raise_load_failure(const LoadFailure& failure);

}  // namespace velmora::python
