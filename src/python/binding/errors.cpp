/*
 * Turns failures of native code into pending Python exceptions. The exception being handled is
 * rethrown and matched by type: memory failures become MemoryError, and a fault or unexpected
 * exception goes to `raise_fault`, which first writes a report to sys.stderr and then sets the
 * fault class, chaining whatever was pending before. The class sits in the process-wide objects
 * and is made on demand. These functions use the Python API, so the calling thread must be
 * attached to the interpreter; a forced unwind is passed on instead of being translated.
 */
#include "python/binding/errors.hpp"

#include <cstdio>
#if defined(__SANITIZE_ADDRESS__)
#include <pthread.h>
#include <sanitizer/asan_interface.h>
#endif
#include <stdexcept>
#include <string>

#include "common/memory_shortage.hpp"
#include "python/binding/ref.hpp"
#include "python/process_objects.hpp"

namespace velmora::binding {

namespace {

constexpr const char* fault_type_name = "velmora_runtime.NativeFault";
constexpr const char* fault_type_doc =
    "Raised when native code called from Python hits a fatal fault (a broken internal invariant).\n\n"
    "It derives from BaseException, like SystemExit, so that it is not caught by ordinary\n"
    "`except Exception` handlers and usually propagates to the top and ends the interpreter.";
constexpr const char* fault_without_text = "a fault occurred in native code";

// Compares the characters of the name, not the pointer; a name other than "stderr" selects stdout.
// The length is passed on, so the text needs no terminating null.
void write_c_stream(const char* stream, std::string_view text) {
    std::FILE* file = std::string_view(stream) == "stderr" ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fflush(file);
}

// Makes `earlier` (an exception taken out before, owned, may be null) the
// context of the exception now set, or sets it again when none is.
void chain_to_pending(PyObject* earlier) {
    if (earlier == nullptr) {
        return;
    }
    PyObject* later = PyErr_GetRaisedException();
    if (later == nullptr) {
        PyErr_SetRaisedException(earlier);
        return;
    }
    // Both pointers then own a reference to one object: one is dropped, and no context is set,
    // since an exception must not be its own context.
    if (later == earlier) {
        Py_DECREF(earlier);
    } else {
        // Takes over the reference to `earlier`, so it is not dropped here.
        PyException_SetContext(later, earlier);
    }
    PyErr_SetRaisedException(later);
}

}  // namespace

PyObject* fault_exception_type() {
    // A reference to the shared slot, so the assignment below fills it. After a failure the slot
    // stays null and the next call tries again. Callers get a borrowed pointer.
    PyObject*& type = python::process_objects.fault_type;
    if (type == nullptr) {
        type = PyErr_NewExceptionWithDoc(fault_type_name, fault_type_doc, PyExc_BaseException, nullptr);
    }
    return type;
}

bool write_to_python_stream(const char* stream, std::string_view text) {
    // Held: the write may replace sys.<stream> and drop its last reference.
    Ref file = Ref::borrow(PySys_GetObject(stream));
    if (!file || file.get() == Py_None) {
        write_c_stream(stream, text);
        return true;
    }
    // With "replace", invalid UTF-8 becomes U+FFFD instead of raising, so a damaged message still
    // gets out.
    Ref line = Ref::steal(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
    if (!line || PyFile_WriteObject(line.get(), file.get(), Py_PRINT_RAW) != 0) {
        return false;
    }
    PyObject* flush = nullptr;
    // Negative means the lookup raised; a missing attribute is no error and leaves `flush` null.
    if (PyObject_GetOptionalAttrString(file.get(), "flush", &flush) < 0) {
        return false;
    }
    if (flush == nullptr) {
        return true;  // a stream without flush is only written
    }
    Ref flush_method = Ref::steal(flush);
    return static_cast<bool>(Ref::steal(PyObject_CallNoArgs(flush_method.get())));
}

void raise_fault(std::string_view description) {
    const std::string text(description.empty() ? std::string_view(fault_without_text) : description);
    const std::string report = "velmora: fault in native code: " + text + "\n";
    // Taken out because the write below must start with no exception set.
    PyObject* earlier = PyErr_GetRaisedException();
    if (!write_to_python_stream("stderr", report)) {
        chain_to_pending(earlier);
        // The write's error now stands for both. With A pending and B raised by the write, B gets
        // context A, and the fault raised below gets context B.
        earlier = PyErr_GetRaisedException();
    }
    PyObject* type = fault_exception_type();
    PyObject* message =
        type == nullptr ? nullptr
                        : PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    // Without the class or the message, the error of making them is raised.
    if (message != nullptr) {
        PyErr_SetObject(type, message);
        Py_DECREF(message);
    }
    chain_to_pending(earlier);
}

void raise_fault(const Fault& fault) {
    const std::source_location& where = fault.where();
    std::string description = fault.what();
    description += " (at ";
    description += where.file_name();
    description += ':';
    description += std::to_string(where.line());
    description += " in ";
    description += where.function_name();
    description += ')';
    raise_fault(description);
}

void raise_value_error(std::string_view message) {
    PyObject* text = PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace");
    // The decoder's own exception stays set in place of the ValueError.
    if (text == nullptr) {
        return;
    }
    PyErr_SetObject(PyExc_ValueError, text);
    Py_DECREF(text);
}

void raise_fidl_error(const collect::FidlError& error) { raise_value_error(error.message()); }

void before_forced_unwind() {
#if defined(__SANITIZE_ADDRESS__)
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* lowest = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attributes, &lowest, &size) == 0) {
            char* here = static_cast<char*>(__builtin_frame_address(0));
            // The stack grows downwards, so the range from its lowest address up to this frame
            // covers the frames already left, while those of the callers above keep their guard
            // zones.
            ASAN_UNPOISON_MEMORY_REGION(lowest, static_cast<std::size_t>(here - static_cast<char*>(lowest)));
        }
        pthread_attr_destroy(&attributes);
    }
    __asan_handle_no_return();
#endif
}

void restore_thread(PyThreadState* state) {
    try {
        PyEval_RestoreThread(state);
    } catch (...) {
        before_forced_unwind();  // nothing else comes out of C code
        throw;
    }
}

// Must run inside a catch handler: a bare `throw` with nothing being handled ends the process. The
// first matching handler wins, so the specific ones stand before std::exception.
void translate_current_exception() {
    try {
        throw;
    } catch (const PythonErrorSet&) {
        // Returning null to Python with no exception set would itself be an error, so that case is
        // raised as a fault.
        if (!PyErr_Occurred()) {
            raise_fault("a Python error was reported but none is set");
        }
    } catch (const MemoryShortage& shortage) {
        PyErr_SetString(PyExc_MemoryError, shortage.what());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::length_error&) {
        // A container asked to grow past what can be addressed.
        PyErr_NoMemory();
    } catch (const Fault& fault) {
        raise_fault(fault);
    } catch (const std::exception& other) {
        raise_fault(other.what());
    } catch (...) {
        if (!std::current_exception()) {
            before_forced_unwind();
            throw;  // a thread's forced unwind
        }
        // The empty description makes `raise_fault` use its fallback text, as an object of unknown
        // type has no message to read.
        raise_fault(std::string_view());
    }
}

}  // namespace velmora::binding
