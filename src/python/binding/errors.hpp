// How failures of native code reach Python.
//
// Every entry point runs its work inside `guarded`: a model error becomes
// ValueError, a C++ out-of-memory MemoryError, and a fault (a broken internal
// invariant) the fault exception, after a report on standard error.
#pragma once

#include <Python.h>

#include <exception>
#include <new>
#include <string_view>

#include "collect/errors.hpp"
#include "common/fault.hpp"

namespace velmora::binding {

// Thrown by glue code after a Python API call failed and left its exception
// set; `guarded` lets that exception through unchanged.
struct PythonErrorSet {};

// The fault exception class, kept with the process's objects and made at
// its first use (the module's import makes it). Its base is BaseException,
// so `except Exception` handlers do not swallow it.
PyObject* fault_exception_type();

// Reports a fault on standard error and raises the fault exception. An
// exception set before, or raised by sys.stderr while the report is written
// (a signal handler's, say), becomes the fault exception's __context__.
void raise_fault(const Fault& fault);
void raise_fault(std::string_view description);

// Sets ValueError whose single argument is the given UTF-8 text.
void raise_value_error(std::string_view message);
// Sets ValueError carrying the error's message.
void raise_fidl_error(const collect::FidlError& error);

// Writes text to sys.<stream>, so that it stays in order with what the
// program printed there, and flushes it when the stream has a flush method.
// When sys.<stream> is missing or None, the text goes to the C stream
// instead (file descriptor 1 or 2). False when the stream's write or flush
// raised: that exception stays set, for the caller to hand on. Called with no
// exception set.
[[nodiscard]] bool write_to_python_stream(const char* stream, std::string_view text);

// Sets the Python exception matching the C++ exception being handled. A
// foreign exception (below) is rethrown, never handled.
void translate_current_exception();

// Called before a forced unwind goes on. Under AddressSanitizer it clears the
// guard zones of the frames the unwind left, which no return cleared: the
// ending thread's last steps reuse that stack. Elsewhere it does nothing.
void before_forced_unwind();

// PyEval_RestoreThread, where CPython may end the thread (a daemon thread
// once the program is ending) by a forced unwind, which goes on from here
// after before_forced_unwind().
void restore_thread(PyThreadState* state);

// Runs `work`, turning every C++ exception into the matching Python one.
// Returns null (with an exception set) on failure.
//
// The unwind of a thread that ends inside `work` goes on: CPython ends a
// daemon thread that asks for the interpreter back once the program is
// ending with pthread_exit(), whose forced unwind (abi::__forced_unwind)
// must reach the thread's start. Hence it is rethrown from the catch-all
// and no noexcept frame stands in its way: either would end the process.
// It carries no C++ exception object, so it is told apart as the exception
// of which std::current_exception() holds nothing (rather than by a handler
// of its type, whose reference would be bound to no object).
template <class Work>
PyObject* guarded(Work&& work) {
    try {
        return work();
    } catch (...) {
        if (!std::current_exception()) {
            before_forced_unwind();
            throw;
        }
        translate_current_exception();
        return nullptr;
    }
}

}  // namespace velmora::binding
