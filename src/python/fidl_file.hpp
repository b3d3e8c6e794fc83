#pragma once

#include <Python.h>

#include "python/views.hpp"

namespace velmora::python {

// A new FidlFile object that owns the model of one file.
PyObject* new_fidl_file_object(view::FidlFile&& file);

}  // namespace velmora::python
