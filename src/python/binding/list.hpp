// Filling a list made by PyList_New(size).
#pragma once

#include <Python.h>

namespace velmora::binding {

// Stores `item`, taking over its reference, at `index` (below the size) of a
// list just made, whose slots are still empty. The stable ABI has only the
// checked call; other builds store directly, since attribute reads fill a
// list for every list they return. Not noexcept: the checked call drops
// `item` when it fails, and a drop may end the thread (see drop_reference).
inline void fill_new_list(PyObject* list, Py_ssize_t index, PyObject* item) {
#ifdef Py_LIMITED_API
    PyList_SetItem(list, index, item);
#else
    PyList_SET_ITEM(list, index, item);
#endif
}

}  // namespace velmora::binding
