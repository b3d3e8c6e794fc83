// An owned reference to a Python object.
#pragma once

#include <Python.h>

#include <memory>
#include <utility>

#include "common/fault.hpp"
#include "common/keep_alive.hpp"
#include "python/binding/errors.hpp"

namespace velmora::binding {

// Drops a reference, except once the interpreter is ending. A daemon thread
// that CPython then ends with pthread_exit() unwinds through here without
// the interpreter, where touching the object could free it under the
// finalizing interpreter: the reference is left as C code leaves it, to go
// with the process.
//
// The drop itself may run Python code (a __del__, say) that lets the
// interpreter go and so ends the thread in the middle of Py_DECREF. That
// forced unwind goes on from here as it does from `guarded`; hence no frame
// that drops a reference may be noexcept, destructors included.
inline void drop_reference(PyObject* object) {
    if (object == nullptr || Py_IsFinalizing() != 0) {
        return;
    }
    try {
        Py_DECREF(object);
    } catch (...) {
        before_forced_unwind();  // nothing else comes out of C code
        throw;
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
    Ref& operator=(Ref other) {
        std::swap(object_, other.object_);
        return *this;
    }
    // Not noexcept: the drop may end the thread (see drop_reference).
    ~Ref() noexcept(false) { drop_reference(object_); }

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
// the interpreter attached. That last drop happens inside the shared owner's
// release, which is noexcept, so only an exact str is taken: freeing one runs
// no Python code.
inline KeepAlive keep_alive(PyObject* object) {
    expect(PyUnicode_CheckExact(object), "only an exact str is kept alive by a shared owner");
    return KeepAlive(Py_NewRef(object), [](const void* held) {
        drop_reference(static_cast<PyObject*>(const_cast<void*>(held)));
    });
}

}  // namespace velmora::binding
