#include "python/roads.hpp"

#include <utility>

#include "collect/fidl_file.hpp"
#include "collect/read_file.hpp"
#include "common/fault.hpp"
#include "common/pass_up.hpp"
#include "collect/error_notes.hpp"
#include "parser/farthest_failure.hpp"
#include "parser/parse.hpp"
#include "python/binding/errors.hpp"
#include "python/error_details.hpp"

namespace velmora::python {

namespace {

using collect::FidlError;
using collect::IoError;

// The parser's report of a refused text goes through sys.stdout, so that it
// stays in order with what the program printed before. The stream's write
// is Python code, and so are signal handlers that run during it: when the
// write raises, its exception is the road's outcome instead of the parse
// error (as a failing print would be in Python).
class RefusalLine {
public:
    parser::FailureSink sink() { return {&write, this}; }
    bool raised() const { return raised_; }

private:
    static void write(void* context, std::string_view line) {
        if (!binding::write_to_python_stream("stdout", line)) {
            static_cast<RefusalLine*>(context)->raised_ = true;
        }
    }

    bool raised_ = false;
};

// A read that may wait lets other threads run, the file's writer among
// them (as do a project's walk and its files loaded on several threads).
void* release_interpreter() { return PyEval_SaveThread(); }
void retake_interpreter(void* state) { binding::restore_thread(static_cast<PyThreadState*>(state)); }

// The error with its details, when they can be made (`make_details` may
// read the error, which moves only after it ran): without the memory for
// them the error stands as it is.
FidlError detailed(FidlError&& error, auto make_details) {
    try {
        if (std::optional<collect::ErrorDetails> details = make_details()) {
            return std::move(error).with_details(std::move(*details));
        }
    } catch (const std::bad_alloc&) {}
    return std::move(error);
}

// A model error with the place in `text` it arose at.
FidlError placed(FidlError&& error, std::optional<std::string_view> filename, std::string_view text) {
    return detailed(std::move(error), [&] {
        return collect::model_error_details(error,
                                            filename ? std::optional<std::string>(*filename) : std::nullopt,
                                            text);
    });
}

// A copy of the name, for details that keep it.
std::optional<std::string> owned(std::optional<std::string_view> name) {
    return name ? std::optional<std::string>(*name) : std::nullopt;
}

// The records of `text`, kept alive by `owner`; a refused text gives
// `refused` as the road's failure unless writing the refusal line raised.
// Only then is the text read once more, to find where it fails for the
// error's details.
LoadResult<collect::FidlFile> read_text(std::string_view text, std::optional<std::string_view> filename,
                                        auto refused, KeepAlive owner) {
    RefusalLine line;
    parser::Parsed parsed;
    std::optional<collect::Result<collect::FidlFile>> model =
        collect::read_fidl_records(text, line.sink(), std::move(owner), &parsed);
    if (model) {
        if (!*model) {
            return std::unexpected(placed(std::move(model->error()), filename, text));
        }
        return std::move(**model);
    }
    if (line.raised()) {
        return std::unexpected(PythonRaised{});
    }
    return std::unexpected(detailed(refused(), [&]() -> std::optional<collect::ErrorDetails> {
        if (text.size() > parser::longest_text) {
            return collect::too_long_details(owned(filename));
        }
        std::optional<parser::FarthestFailure> failure = parser::find_farthest_failure(text, parsed);
        if (!failure) {
            return std::nullopt;
        }
        return collect::refusal_details(owned(filename), text, *failure);
    }));
}

}  // namespace

bool signal_handler_raised(void*) { return PyErr_CheckSignals() < 0; }

LoadResult<view::FidlFile> load_fidl_file(std::string_view open_path, std::string&& display_path) {
    auto content =
        collect::read_whole_file(open_path, collect::StopCheck{signal_handler_raised, nullptr,
                                                               release_interpreter, retake_interpreter});
    if (!content) {
        if (std::holds_alternative<collect::ReadStopped>(content.error())) {
            return std::unexpected(PythonRaised{});
        }
        FidlError error = FidlError::file_read_failed(std::get<IoError>(std::move(content.error())));
        // The message does not name the file: in a project it could be any.
        return std::unexpected(detailed(std::move(error), [&] {
            return std::optional(collect::unreadable_file_details(display_path));
        }));
    }
    // The model's texts view the content, so the model keeps it.
    auto text = std::make_shared<const std::string>(std::move(*content));
    // Named by a view: the path moves into the view only once the load has
    // succeeded, and an error takes a copy.
    const std::string_view filename = display_path;
    // A refusal's details read the text after the parse: the model is not
    // the only owner.
    auto model = read_text(*text, filename, [&] { return FidlError::file_parse_failed(display_path); }, text);
    if (!model) {
        return pass_up(model);
    }
    return view::view_of(std::move(*model), std::move(display_path));
}

LoadResult<view::FidlFile> load_fidl_text(std::string_view text, KeepAlive owner) {
    auto model = read_text(
        text, std::nullopt, [&] { return FidlError::source_parse_failed(std::string(text)); },
        std::move(owner));
    if (!model) {
        return pass_up(model);
    }
    return view::view_of(std::move(*model));
}

void raise_load_failure(const LoadFailure& failure) {
    if (const auto* error = std::get_if<FidlError>(&failure)) {
        binding::raise_fidl_error(*error);
        if (const collect::ErrorDetails* details = error->details()) {
            add_error_details(*details);
        }
        return;
    }
    expect(PyErr_Occurred() != nullptr, "a load ended by a Python exception, but none is set");
}

}  // namespace velmora::python
