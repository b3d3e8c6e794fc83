// The Python objects the module makes once per process and keeps: the type
// object of every class, the fault exception class and pathlib.Path. The
// classes and the fault class are made when the module is first imported;
// pathlib.Path is imported at the first path read, since importing pathlib
// would make the module's own import many times slower. An import that
// fails half-way releases all of them, so nothing leaks and no pointer is
// left to an object that is gone (the next import makes them again).
#pragma once

#include <Python.h>

#include <array>

#include "python/class_list.hpp"

namespace velmora::python {

struct ProcessObjects {
    std::array<PyObject*, class_count> types{};  // by ClassId
    PyObject* fault_type = nullptr;
    PyObject* path_class = nullptr;

    PyObject* type(ClassId id) const noexcept { return types[static_cast<std::size_t>(id)]; }

    // Drops the references held; the objects go when no one else holds them.
    // The exception of the failure that called for it stays set. Not
    // noexcept, as no drop of a reference is (see drop_reference).
    void release() {
        PyObject* pending = PyErr_GetRaisedException();
        for (PyObject*& type_object : types) {
            Py_CLEAR(type_object);
        }
        Py_CLEAR(fault_type);
        Py_CLEAR(path_class);
        PyErr_SetRaisedException(pending);
    }
};

// The module's objects; the GIL guards them.
inline ProcessObjects process_objects;

}  // namespace velmora::python
