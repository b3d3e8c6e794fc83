// The fourteen classes that only Python's reads of a file make: they have
// no constructor of their own.
#include "python/view_object.hpp"

namespace velmora::python {

namespace {

template <class R>
PyObject* no_constructor(PyTypeObject*, PyObject*, PyObject*) {
    PyErr_Format(PyExc_TypeError, "No constructor defined for %s", view::ClassName<R>::value);
    return nullptr;
}

template <class R>
PyObject* plain_view_type() {
    static PyObject* type = nullptr;
    if (type == nullptr) {
        type = make_view_type<R>({{Py_tp_new, reinterpret_cast<void*>(&no_constructor<R>)}});
    }
    return type;
}

}  // namespace

template <> PyObject* type_object<view::FidlTypeCollection>() { return plain_view_type<view::FidlTypeCollection>(); }
template <> PyObject* type_object<view::FidlInterface>() { return plain_view_type<view::FidlInterface>(); }
template <> PyObject* type_object<view::FidlVersion>() { return plain_view_type<view::FidlVersion>(); }
template <> PyObject* type_object<view::FidlAnnotation>() { return plain_view_type<view::FidlAnnotation>(); }
template <> PyObject* type_object<view::FidlAttribute>() { return plain_view_type<view::FidlAttribute>(); }
template <> PyObject* type_object<view::FidlStructure>() { return plain_view_type<view::FidlStructure>(); }
template <> PyObject* type_object<view::FidlVariableDeclaration>() { return plain_view_type<view::FidlVariableDeclaration>(); }
template <> PyObject* type_object<view::FidlTypeDef>() { return plain_view_type<view::FidlTypeDef>(); }
template <> PyObject* type_object<view::FidlMethod>() { return plain_view_type<view::FidlMethod>(); }
template <> PyObject* type_object<view::FidlEnumeration>() { return plain_view_type<view::FidlEnumeration>(); }
template <> PyObject* type_object<view::FidlEnumValue>() { return plain_view_type<view::FidlEnumValue>(); }
template <> PyObject* type_object<view::FidlImportModel>() { return plain_view_type<view::FidlImportModel>(); }
template <> PyObject* type_object<view::FidlImportNamespace>() { return plain_view_type<view::FidlImportNamespace>(); }
template <> PyObject* type_object<view::FidlPackage>() { return plain_view_type<view::FidlPackage>(); }

}  // namespace velmora::python
