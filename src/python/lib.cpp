// The module frame: initialisation, the module's entries and `_respond_42`.
#include <Python.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "python/binding/ref.hpp"
#include "python/binding/args.hpp"
#include "python/binding/errors.hpp"
#include "python/module_entries.hpp"
#include "python/process_objects.hpp"
#include "python/view_object.hpp"

namespace velmora::python {

namespace {

using binding::Ref;

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "velmora",
    "Reader of Franca interface descriptions, implemented as a native extension module.\n"
    "The name of the init function (PyInit_velmora) must match the library name set in the\n"
    "build configuration, or else Python cannot import the module.",
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The interpreter that first initialised the module; -1 while none has.
std::atomic<std::int64_t> owner_interpreter{-1};
// The module object, kept for the life of the process.
PyObject* module_object = nullptr;

PyObject* respond_42(PyObject*, PyObject*) { return PyLong_FromLong(42); }

const std::string respond_42_doc = binding::text_signature_doc({"_respond_42()", {}});

PyMethodDef respond_42_def = {
    "_respond_42",
    respond_42,
    METH_NOARGS,
    respond_42_doc.c_str(),
};

// Appends `name` to the module's __all__ (made on first use) and binds it.
bool add_entry(PyObject* module, const char* name, PyObject* value) {
    PyObject* found = nullptr;
    if (PyObject_GetOptionalAttrString(module, "__all__", &found) < 0) {
        return false;
    }
    Ref all = Ref::steal(found);
    if (!all) {
        all = Ref::steal(PyList_New(0));
        if (!all || PyObject_SetAttrString(module, "__all__", all.get()) < 0) {
            return false;
        }
    }
    Ref entry_name = Ref::steal(PyUnicode_FromString(name));
    if (!entry_name || PyList_Append(all.get(), entry_name.get()) < 0) {
        return false;
    }
    return PyObject_SetAttrString(module, name, value) == 0;
}

Ref make_function(PyObject* module, PyMethodDef* def) {
    Ref module_name = Ref::steal(PyModule_GetNameObject(module));
    if (!module_name) {
        return {};
    }
    return Ref::steal(PyCMethod_New(def, module, module_name.get(), nullptr));
}

// Makes the objects the module keeps for the process; false with an
// exception set, and none of them kept, when one could not be made.
bool make_process_objects() {
    const bool made = binding::fault_exception_type() != nullptr && make_classes(process_objects);
    if (!made) {
        process_objects.release();
    }
    return made;
}

bool add_entries(PyObject* module) {
    Ref respond = make_function(module, &respond_42_def);
    if (!respond || !add_entry(module, "_respond_42", respond.get())) {
        return false;
    }
    for (const ModuleEntry& entry : module_entries()) {
        Ref value = entry.kind == ModuleEntry::Kind::function
                        ? make_function(module, entry.function)
                        : Ref::borrow(process_objects.type(entry.class_id));
        if (!value || !add_entry(module, entry.name, value.get())) {
            return false;
        }
    }
    return true;
}

PyObject* init_module() {
    std::int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (id == -1) {
        return nullptr;
    }
    std::int64_t expected = -1;
    if (!owner_interpreter.compare_exchange_strong(expected, id) && expected != id) {
        PyErr_SetString(PyExc_ImportError,
                        "velmora does not support sub-interpreters: it can be imported only in the "
                        "interpreter that first imported it");
        return nullptr;
    }
    if (module_object != nullptr) {
        return Py_NewRef(module_object);
    }

    // With the stable ABI this passes its version, which every later
    // interpreter accepts.
    Ref module = Ref::steal(PyModule_Create(&module_def));
    if (!module) {
        return nullptr;
    }
#ifdef Py_GIL_DISABLED
    // The module relies on the GIL: a free-threaded interpreter turns it on.
    if (PyUnstable_Module_SetGIL(module.get(), Py_MOD_GIL_USED) < 0) {
        return nullptr;
    }
#endif
    if (!make_process_objects()) {
        return nullptr;
    }
    if (!add_entries(module.get())) {
        process_objects.release();
        return nullptr;
    }
    module_object = Py_NewRef(module.get());
    return module.release();
}

}  // namespace

}  // namespace velmora::python

PyMODINIT_FUNC PyInit_velmora(void) { return velmora::python::init_module(); }
