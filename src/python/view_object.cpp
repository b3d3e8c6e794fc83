#include "python/view_object.hpp"

#include "common/utf8.hpp"
#include "python/binding/ref.hpp"

namespace velmora::python {

using binding::Ref;

namespace {

// pathlib.Path, imported at the first path read and kept. A failed import
// propagates and is tried again at the next read.
PyObject* path_class() {
    static PyObject* cached = nullptr;
    if (cached == nullptr) {
        Ref pathlib = Ref::steal(PyImport_ImportModule("pathlib"));
        if (!pathlib) return nullptr;
        cached = PyObject_GetAttrString(pathlib.get(), "Path");
    }
    return cached;
}

}  // namespace

// The classes name these as their tp_alloc and tp_free (the ones object has),
// so the objects are made and freed by calling them directly, without
// looking the slots up.
PyObject* wrap_record(PyObject* type, Owner owner, const void* record) {
    PyObject* self = PyType_GenericAlloc(reinterpret_cast<PyTypeObject*>(type), 0);
    if (self == nullptr) return nullptr;
    auto* object = reinterpret_cast<ViewObject*>(self);
    new (&object->owner) Owner(std::move(owner));
    object->record = record;
    return self;
}

void dealloc_view(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    reinterpret_cast<ViewObject*>(self)->owner.~Owner();
    PyObject_Free(self);
    Py_DECREF(type);
}

PyObject* to_python(std::string_view text, const Owner&) {
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
}

PyObject* to_python(const collect::PathBytes& path, const Owner&) {
    PyObject* cls = path_class();
    if (cls == nullptr) return nullptr;
    const std::string_view bytes = path.bytes;
    auto size = static_cast<Py_ssize_t>(bytes.size());
    Ref text = Ref::steal(is_valid_utf8(bytes) ? PyUnicode_DecodeUTF8(bytes.data(), size, "strict")
                                               : PyUnicode_DecodeFSDefaultAndSize(bytes.data(), size));
    if (!text) return nullptr;
    // Room before the argument lets the call put the bound object there.
    PyObject* call[] = {nullptr, text.get()};
    return PyObject_Vectorcall(cls, call + 1, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
}

PyObject* to_python(bool flag, const Owner&) { return PyBool_FromLong(flag ? 1 : 0); }

PyObject* to_python(std::uint64_t number, const Owner&) {
    return PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(number));
}

PyObject* make_view_type(const char* qualified_name, PyGetSetDef* getset_table, reprfunc str,
                         std::vector<PyType_Slot> extra_slots) {
    std::vector<PyType_Slot> slots = {
        {Py_tp_alloc, reinterpret_cast<void*>(&PyType_GenericAlloc)},
        {Py_tp_free, reinterpret_cast<void*>(&PyObject_Free)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_view)},
        {Py_tp_str, reinterpret_cast<void*>(str)},
        {Py_tp_getset, getset_table},
    };
    slots.insert(slots.end(), extra_slots.begin(), extra_slots.end());
    slots.push_back({0, nullptr});
    PyType_Spec type_spec = {
        qualified_name,
        static_cast<int>(sizeof(ViewObject)),
        0,
        // No Py_TPFLAGS_BASETYPE: the classes cannot be subclassed.
        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
        slots.data(),
    };
    return PyType_FromSpec(&type_spec);
}

}  // namespace velmora::python
