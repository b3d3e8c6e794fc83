#include "python/view_object.hpp"

#include "common/utf8.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/ref.hpp"

namespace velmora::python {

using binding::Ref;

namespace {

// pathlib.Path, imported at the first path read and kept with the process's
// objects. A failed import propagates and is tried again at the next read.
PyObject* path_class() {
    PyObject*& cached = process_objects.path_class;
    if (cached == nullptr) {
        Ref pathlib = Ref::steal(PyImport_ImportModule("pathlib"));
        if (!pathlib) {
            return nullptr;
        }
        cached = PyObject_GetAttrString(pathlib.get(), "Path");
    }
    return cached;
}

// Every view class takes tp_alloc and tp_free from object. They are looked
// up when the first class is made and then called through these pointers:
// an attribute read makes and frees many objects, and a lookup for each
// costs time, as does a call to the functions by name from here.
allocfunc view_alloc = nullptr;
freefunc view_free = nullptr;

}  // namespace

PyObject* wrap_record(PyObject* type, KeepAlive owner, const void* record) {
    PyObject* self = view_alloc(reinterpret_cast<PyTypeObject*>(type), 0);
    if (self == nullptr) {
        return nullptr;
    }
    auto* object = reinterpret_cast<ViewObject*>(self);
    new (&object->owner) KeepAlive(std::move(owner));
    object->record = record;
    return self;
}

void dealloc_view(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    reinterpret_cast<ViewObject*>(self)->owner.~KeepAlive();
    view_free(self);
    Py_DECREF(type);
}

PyObject* to_python(std::string_view text, const KeepAlive&) {
    PyObject* decoded = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
    // Every text was checked as UTF-8 when it was read, and the parser cuts
    // it only after or before an ASCII byte: one that does not decode is a
    // fault of this program, not of the file.
    if (decoded == nullptr && PyErr_ExceptionMatches(PyExc_UnicodeDecodeError)) {
        PyErr_Clear();
        binding::raise_fault("a text of the model is not whole UTF-8 characters");
    }
    return decoded;
}

PyObject* to_python(const collect::PathBytes& path, const KeepAlive&) {
    PyObject* cls = path_class();
    if (cls == nullptr) {
        return nullptr;
    }
    const std::string_view bytes = path.bytes;
    auto size = static_cast<Py_ssize_t>(bytes.size());
    Ref text = Ref::steal(is_valid_utf8(bytes) ? PyUnicode_DecodeUTF8(bytes.data(), size, "strict")
                                               : PyUnicode_DecodeFSDefaultAndSize(bytes.data(), size));
    if (!text) {
        return nullptr;
    }
    // Room before the argument lets the call put the bound object there.
    PyObject* call[] = {nullptr, text.get()};
    return PyObject_Vectorcall(cls, call + 1, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
}

PyObject* to_python(bool flag, const KeepAlive&) { return PyBool_FromLong(flag ? 1 : 0); }

PyObject* to_python(std::uint64_t number, const KeepAlive&) {
    return PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(number));
}

PyObject* make_view_type(const char* qualified_name, PyGetSetDef* getset_table, reprfunc str,
                         std::vector<PyType_Slot> extra_slots) {
    std::vector<PyType_Slot> slots = {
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
    PyObject* type = PyType_FromSpec(&type_spec);
    if (type != nullptr && view_alloc == nullptr) {
        auto* made = reinterpret_cast<PyTypeObject*>(type);
        view_alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(made, Py_tp_alloc));
        view_free = reinterpret_cast<freefunc>(PyType_GetSlot(made, Py_tp_free));
    }
    return type;
}

}  // namespace velmora::python
