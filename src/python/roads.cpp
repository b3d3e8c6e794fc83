#include "python/roads.hpp"

#include <utility>

#include "collect/fidl_file.hpp"
#include "collect/read_file.hpp"
#include "common/fault.hpp"
#include "common/pass_up.hpp"
#include "parser/parse.hpp"
#include "python/binding/errors.hpp"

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

// Runs the handlers of the signals that arrived while a read waited or ran;
// one that raised stops the read, its exception set.
bool signal_handler_raised(void*) { return PyErr_CheckSignals() < 0; }

// A read that may wait lets other threads run, the file's writer among
// them; nothing else of the load runs without the interpreter.
void* release_interpreter() { return PyEval_SaveThread(); }
void retake_interpreter(void* state) { PyEval_RestoreThread(static_cast<PyThreadState*>(state)); }

// The parsed tree of `text`; without one, `refused` is the road's failure
// unless writing the refusal line raised.
LoadResult<parser::Publisher> parse_text(std::string_view text, auto refused) {
    RefusalLine line;
    std::optional<parser::Publisher> tree = parser::parse(text, line.sink());
    if (tree) {
        return std::move(*tree);
    }
    if (line.raised()) {
        return std::unexpected(PythonRaised{});
    }
    return std::unexpected(refused());
}

}  // namespace

LoadResult<view::FidlFile> load_fidl_file(std::string_view open_path, std::string display_path) {
    auto content =
        collect::read_whole_file(open_path, collect::StopCheck{signal_handler_raised, nullptr,
                                                               release_interpreter, retake_interpreter});
    if (!content) {
        if (std::holds_alternative<collect::ReadStopped>(content.error())) {
            return std::unexpected(PythonRaised{});
        }
        return std::unexpected(FidlError::file_read_failed(std::get<IoError>(std::move(content.error()))));
    }
    // The model's texts view the content, so the model keeps it.
    auto text = std::make_shared<const std::string>(std::move(*content));
    auto tree = parse_text(*text, [&] { return FidlError::file_parse_failed(std::move(display_path)); });
    if (!tree) {
        return pass_up(tree);
    }
    auto model = collect::build_fidl_records(*text, *tree, text);
    if (!model) {
        return pass_up(model);
    }
    return view::view_of(std::move(*model), std::move(display_path));
}

LoadResult<view::FidlFile> load_fidl_text(std::string_view text, KeepAlive owner) {
    auto tree = parse_text(text, [&] { return FidlError::source_parse_failed(std::string(text)); });
    if (!tree) {
        return pass_up(tree);
    }
    auto model = collect::build_fidl_records(text, *tree, std::move(owner));
    if (!model) {
        return pass_up(model);
    }
    return view::view_of(std::move(*model));
}

void raise_load_failure(const LoadFailure& failure) {
    if (const auto* error = std::get_if<FidlError>(&failure)) {
        binding::raise_fidl_error(*error);
        return;
    }
    expect(PyErr_Occurred() != nullptr, "a load ended by a Python exception, but none is set");
}

}  // namespace velmora::python
