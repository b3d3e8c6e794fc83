// An owned reference to a Python object.
#pragma once

#include <Python.h>

#include <memory>
#include <utility>

#include "common/keep_alive.hpp"

namespace velmora::binding {

// Drops a reference, except once the interpreter is ending. A daemon thread
// that CPython then ends with pthread_exit() unwinds through here without
// the interpreter, where touching the object could free it under the
// finalizing interpreter: the reference is left as C code leaves it, to go
// with the process.
inline void drop_reference(PyObject* object) {
    if (object != nullptr && Py_IsFinalizing() == 0) {
        Py_DECREF(object);
    }
}

class Ref {
public:
    Ref() noexcept = default;
    // Takes over a new reference (may be null after a failed API call).
    static Ref steal(PyObject* object) noexcept { return Ref(object); }
    // Adds a reference to a borrowed object.
    static Ref borrow(PyObject* object) noexcept { return Ref(Py_XNewRef(object)); }

    Ref(const Ref& other) noexcept : object_(Py_XNewRef(other.object_)) {}
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~Ref() { drop_reference(object_); }

    PyObject* get() const noexcept { return object_; }
    // Hands the reference to the caller.
    PyObject* release() noexcept { return std::exchange(object_, nullptr); }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    explicit Ref(PyObject* object) noexcept : object_(object) {}

    PyObject* object_ = nullptr;
};

// A shared owner holding a reference to `object`, for native data that views
// the object's memory. Its last copy goes where Python references go: with
// the interpreter attached.
inline KeepAlive keep_alive(PyObject* object) {
    return KeepAlive(Py_NewRef(object), [](const void* held) {
        drop_reference(static_cast<PyObject*>(const_cast<void*>(held)));
    });
}

}  // namespace velmora::binding
