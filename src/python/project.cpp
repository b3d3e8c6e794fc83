// load_fidl_project(dir): every interface file below a directory, all or nothing.
#include "python/project.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "collect/fidl_project.hpp"
#include "collect/read_ahead.hpp"
#include "common/pass_up.hpp"
#include "common/utf8.hpp"
#include "python/binding/args.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/list.hpp"
#include "python/binding/ref.hpp"
#include "python/fidl_file.hpp"
#include "python/roads.hpp"

namespace velmora::python {

namespace {

using binding::Ref;

// The walk's paths, each loaded in turn; the first failure ends the load.
// Plain files may have been loaded ahead on other threads: those models are
// taken in their turn, and every other file is loaded here, in order, where
// its failure, refusal line and notes are made as for a file alone. A file
// is opened by the bytes the walk found, and named by their text (invalid
// UTF-8 replaced by U+FFFD) in `file_path` and in messages. A path that is
// already text becomes the name itself, without a copy.
LoadResult<std::vector<view::FidlFile>> load_paths(std::vector<std::string>& paths,
                                                   collect::LoadedAhead& ahead,
                                                   std::vector<view::FidlFile>&& files) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::string& path = paths[i];
        if (std::optional<collect::FidlFile>& model = ahead.models[i]) {
            std::string name = is_valid_utf8(path) ? std::move(path) : lossy_utf8(path);
            files.push_back(view::view_of(std::move(*model), std::move(name)));
            continue;
        }
        auto loaded = is_valid_utf8(path) ? load_fidl_file(path, std::move(path))
                                          : load_fidl_file(path, lossy_utf8(path));
        if (!loaded) {
            return pass_up(loaded);
        }
        files.push_back(std::move(*loaded));
    }
    return files;
}

// The interpreter is let go for the walk and the files loaded ahead in one
// stretch: each time it is taken back, a thread busy with Python code may
// keep it for a switch interval first. What was let go is kept per thread,
// so that letting go and taking back can be asked for again without harm
// (a load that a signal handler starts inside this one finds the
// interpreter held). Taking it back may end the thread (a daemon thread at
// exit), which unwinds from there: never in a destructor.
thread_local PyThreadState* let_go = nullptr;

void* let_interpreter_go() {
    if (let_go == nullptr) {
        let_go = PyEval_SaveThread();
    }
    return nullptr;
}

// The destructors an unwind from here runs join the helper threads.
void take_interpreter_back(void* = nullptr) {
    if (PyThreadState* state = std::exchange(let_go, nullptr)) {
        binding::restore_thread(state);
    }
}

const collect::StopCheck signals_while_let_go{signal_handler_raised, nullptr, let_interpreter_go,
                                              take_interpreter_back};

// The walk and the files loaded ahead, neither of which runs Python code.
// The room for the files' views is made before any is loaded, as when they
// are loaded one by one: under a memory cap the loads may take all there is.
auto walk_and_load_ahead(std::string_view dir, std::vector<unsigned char>& listed_types,
                         collect::LoadedAhead& ahead, std::vector<view::FidlFile>& files) {
    let_interpreter_go();
    try {
        auto paths = collect::collect_fidl_paths(dir, &listed_types);
        if (paths) {
            files.reserve(paths->size());
            ahead = collect::load_ahead(*paths, listed_types, signals_while_let_go);
        }
        take_interpreter_back();
        return paths;
    } catch (...) {
        // A shortage of memory is raised with the interpreter held.
        take_interpreter_back();
        throw;
    }
}

PyObject* load_project(std::string_view dir) {
    std::vector<unsigned char> listed_types;
    collect::LoadedAhead ahead;
    std::vector<view::FidlFile> views;
    auto paths = walk_and_load_ahead(dir, listed_types, ahead, views);
    if (!paths) {
        binding::raise_value_error(paths.error().plain());
        return nullptr;
    }
    if (ahead.stopped) {
        raise_load_failure(PythonRaised{});
        return nullptr;
    }
    auto files = load_paths(*paths, ahead, std::move(views));
    if (!files) {
        raise_load_failure(files.error());
        return nullptr;
    }
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(files->size())));
    if (!list) {
        return nullptr;
    }
    for (std::size_t i = 0; i < files->size(); ++i) {
        PyObject* file = new_fidl_file_object(std::move((*files)[i]));
        if (file == nullptr) {
            return nullptr;
        }
        binding::fill_new_list(list.get(), static_cast<Py_ssize_t>(i), file);
    }
    return list.release();
}

// These two must stay above load_fidl_project_def, which stores doc.c_str(): objects in one source
// file are initialised from top to bottom.
const binding::Signature signature{"load_fidl_project()", {"dir"}};
const std::string doc = binding::text_signature_doc(signature);

PyObject* load_fidl_project(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* argument[1];
    if (!binding::match_fastcall(signature, args, nargs, kwnames, argument)) {
        return nullptr;
    }
    // Inside `guarded` from the start: __fspath__ is Python code, and so is
    // the __del__ of what it returns, either of which may end the thread.
    return binding::guarded([&]() -> PyObject* {
        Ref path = Ref::steal(PyOS_FSPath(argument[0]));
        if (!path) {
            binding::name_argument_in_type_error("dir");
            return nullptr;
        }
        if (!PyUnicode_Check(path.get())) {
            binding::raise_not_text("dir", path.get());
            return nullptr;
        }
        Ref encoded = Ref::steal(PyUnicode_EncodeFSDefault(path.get()));
        char* bytes = nullptr;
        Py_ssize_t size = 0;
        if (!encoded || PyBytes_AsStringAndSize(encoded.get(), &bytes, &size) < 0) {
            return nullptr;
        }
        return load_project(std::string_view(bytes, static_cast<std::size_t>(size)));
    });
}

}  // namespace

PyMethodDef load_fidl_project_def = {
    "load_fidl_project",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&load_fidl_project)),
    METH_FASTCALL | METH_KEYWORDS,
    doc.c_str(),
};

}  // namespace velmora::python
