// The class FidlFile: the one class Python code can call, and its static
// method new_from_string.
#include "python/fidl_file.hpp"

#include <memory>
#include <string>

#include "python/binding/args.hpp"
#include "python/binding/ref.hpp"
#include "python/roads.hpp"
#include "python/view_object.hpp"

namespace velmora::python {

namespace {

// A new FidlFile object owning the model of one file.
PyObject* wrap_file(LoadResult<view::FidlFile>&& loaded) {
    if (!loaded) {
        raise_load_failure(loaded.error());
        return nullptr;
    }
    return new_fidl_file_object(std::move(*loaded));
}

const binding::Signature constructor_signature{"FidlFile.__new__()", {"file_path"}};
const binding::Signature new_from_string_signature{"FidlFile.new_from_string()", {"file_string"}};

PyObject* fidl_file_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    PyObject* argument[1];
    if (!binding::match_tuple(constructor_signature, args, kwargs, argument)) {
        return nullptr;
    }
    Py_ssize_t size = 0;
    const char* path = binding::text_argument(argument[0], "file_path", &size);
    if (path == nullptr) {
        return nullptr;
    }
    return binding::guarded([&] {
        std::string_view text(path, static_cast<std::size_t>(size));
        return wrap_file(load_fidl_file(text, std::string(text)));
    });
}

PyObject* new_from_string(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* argument[1];
    if (!binding::match_fastcall(new_from_string_signature, args, nargs, kwnames, argument)) {
        return nullptr;
    }
    Py_ssize_t size = 0;
    const char* text = binding::text_argument(argument[0], "file_string", &size);
    if (text == nullptr) {
        return nullptr;
    }
    return binding::guarded([&] {
        const std::string_view utf8(text, static_cast<std::size_t>(size));
        // The UTF-8 form belongs to the str object, which the model keeps. An
        // instance of a str subclass could hold the model in its __dict__: a
        // cycle through native references that the collector cannot see. Its
        // text is copied instead.
        if (PyUnicode_CheckExact(argument[0])) {
            return wrap_file(load_fidl_text(utf8, binding::keep_alive(argument[0])));
        }
        auto copy = std::make_shared<const std::string>(utf8);
        return wrap_file(load_fidl_text(*copy, copy));
    });
}

const std::string new_from_string_doc = binding::text_signature_doc(new_from_string_signature);

PyMethodDef methods[] = {
    {"new_from_string", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&new_from_string)),
     METH_FASTCALL | METH_KEYWORDS | METH_STATIC, new_from_string_doc.c_str()},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PyObject* new_fidl_file_object(view::FidlFile&& file) {
    auto root = std::make_shared<const view::FidlFile>(std::move(file));
    return wrap(root, *root);
}

template <>
PyObject* make_class<view::FidlFile>() {
    static const std::string doc = binding::text_signature_doc(constructor_signature);
    return make_view_type<view::FidlFile>({
        {Py_tp_new, reinterpret_cast<void*>(&fidl_file_new)},
        {Py_tp_doc, const_cast<char*>(doc.c_str())},
        {Py_tp_methods, methods},
    });
}

}  // namespace velmora::python
