// The type objects of the classes, made from the class list. The classes
// that only Python's reads of a file make have no constructor of their own.
#include "python/view_object.hpp"

namespace velmora::python {

namespace {

template <class R>
PyObject* no_constructor(PyTypeObject*, PyObject*, PyObject*) {
    PyErr_Format(PyExc_TypeError, "No constructor defined for %s", view::ClassName<R>::value);
    return nullptr;
}

}  // namespace

template <class R>
PyObject* make_class() {
    return make_view_type<R>({{Py_tp_new, reinterpret_cast<void*>(&no_constructor<R>)}});
}

bool make_classes(ProcessObjects& objects) {
#define VELMORA_MAKE_CLASS(name, record)                                               \
    objects.types[static_cast<std::size_t>(ClassId::name)] = make_class<view::name>(); \
    if (objects.type(ClassId::name) == nullptr)                                        \
        return false;
    VELMORA_CLASSES(VELMORA_MAKE_CLASS)
#undef VELMORA_MAKE_CLASS
    return true;
}

}  // namespace velmora::python
