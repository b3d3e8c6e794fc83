// The functions and classes the module holds after `_respond_42`, in order.
#pragma once

#include <Python.h>

#include <span>

namespace velmora::python {

struct ModuleEntry {
    enum class Kind { function, type };
    const char* name;
    Kind kind;
    PyMethodDef* function;        // for functions: bound to the module
    PyObject* (*make_type)();     // for classes: the type object, made once and kept
};

std::span<const ModuleEntry> module_entries();

}  // namespace velmora::python
