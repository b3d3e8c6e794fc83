// The functions and classes the module holds after `_respond_42`, in order.
#pragma once

#include <Python.h>

#include <span>

#include "python/class_list.hpp"

namespace velmora::python {

struct ModuleEntry {
    enum class Kind { function, type };
    const char* name;
    Kind kind;
    PyMethodDef* function;  // for functions: bound to the module
    ClassId class_id;       // for classes: which type object
};

std::span<const ModuleEntry> module_entries();

}  // namespace velmora::python
