// The Python face of the model's records: one object layout for all the
// classes, the conversion of fields into Python values, and the making of
// the classes from their field lists.
//
// Records are immutable, so an object made by an attribute read shares the
// stored record with its owner (keeping the whole file's records alive)
// instead of copying the subtree: reads cost time in what they return only.
#pragma once

#include <Python.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/keep_alive.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/list.hpp"
#include "python/process_objects.hpp"
#include "python/views.hpp"

namespace velmora::python {

struct ViewObject {
    PyObject_HEAD KeepAlive owner;  // keeps the records of one file alive
    const void* record;             // the record this object shows
};

// A new object of the record's class showing `record`, which `owner` keeps alive.
PyObject* wrap_record(PyObject* type, KeepAlive owner, const void* record);

template <view::ViewRecord R>
PyObject* wrap(const KeepAlive& owner, const R& record) {
    return wrap_record(process_objects.type(view::ClassName<R>::id), owner, &record);
}

// --- field values ------------------------------------------------------------

PyObject* to_python(std::string_view text, const KeepAlive& owner);
PyObject* to_python(const collect::PathBytes& path, const KeepAlive& owner);
PyObject* to_python(bool flag, const KeepAlive& owner);
PyObject* to_python(std::uint64_t number, const KeepAlive& owner);

template <view::ViewRecord R>
PyObject* to_python(const R& record, const KeepAlive& owner) {
    return wrap(owner, record);
}

template <class T>
PyObject* to_python(const std::optional<T>& value, const KeepAlive& owner) {
    if (!value) {
        Py_RETURN_NONE;
    }
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        return to_python(static_cast<std::uint64_t>(*value), owner);
    } else {
        return to_python(*value, owner);
    }
}

template <class T>
PyObject* to_python(const collect::List<T>& list, const KeepAlive& owner) {
    PyObject* result = PyList_New(static_cast<Py_ssize_t>(list.size()));
    if (result == nullptr) {
        return nullptr;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        PyObject* item = to_python(list[i], owner);
        if (item == nullptr) {
            Py_DECREF(result);
            return nullptr;
        }
        binding::fill_new_list(result, static_cast<Py_ssize_t>(i), item);
    }
    return result;
}

// --- the classes ---------------------------------------------------------------

template <class R>
const R& record_of(PyObject* self) {
    return *static_cast<const R*>(reinterpret_cast<ViewObject*>(self)->record);
}

template <class R, auto Member>
PyObject* get_field(PyObject* self, void*) {
    return binding::guarded([&] {
        return to_python(record_of<R>(self).*Member, reinterpret_cast<ViewObject*>(self)->owner);
    });
}

template <class R>
PyObject* view_str(PyObject* self) {
    return binding::guarded([&] {
        std::string text = view::dump(record_of<R>(self));
        return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
    });
}

template <class R>
struct GetsetVisitor {
    std::vector<PyGetSetDef>& defs;
    std::deque<std::string>& docs;  // a deque: the texts stay where they are
    template <auto Member>
    void field(const char* name, const char* holds) {
        docs.push_back(view::attribute_doc<R, Member>(holds));
        defs.push_back({name, &get_field<R, Member>, nullptr, docs.back().c_str(), nullptr});
    }
};

// The read-only attributes of R, in field order, ended by the sentinel.
template <class R>
PyGetSetDef* getsets() {
    static std::deque<std::string> docs;
    static std::vector<PyGetSetDef> table = [] {
        std::vector<PyGetSetDef> defs;
        view::fields(GetsetVisitor<R>{defs, docs}, static_cast<const R*>(nullptr));
        defs.push_back({nullptr, nullptr, nullptr, nullptr, nullptr});
        return defs;
    }();
    return table.data();
}

void dealloc_view(PyObject* self);

// Makes the class "velmora.<name>" of R with the given extra slots (tp_new,
// tp_doc, tp_methods ...): not subclassable, attributes read-only.
PyObject* make_view_type(const char* qualified_name, PyGetSetDef* getset_table, reprfunc str,
                         std::vector<PyType_Slot> extra_slots);

template <class R>
PyObject* make_view_type(std::vector<PyType_Slot> extra_slots) {
    static const std::string qualified = std::string("velmora.") + view::ClassName<R>::value;
    return make_view_type(qualified.c_str(), getsets<R>(), &view_str<R>, std::move(extra_slots));
}

// The class of R (a new reference; null with an exception set when it could
// not be made). Classes that only reads of a file make have no constructor;
// a class Python code can call specializes this beside its constructor.
template <class R>
PyObject* make_class();
template <>
PyObject* make_class<view::FidlFile>();

// The type object of every class of the list, put into `objects`; false with
// an exception set when one could not be made.
bool make_classes(ProcessObjects& objects);

}  // namespace velmora::python
