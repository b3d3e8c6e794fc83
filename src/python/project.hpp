#pragma once

#include <Python.h>

namespace velmora::python {

// The module function load_fidl_project(dir).
extern PyMethodDef load_fidl_project_def;

}  // namespace velmora::python
