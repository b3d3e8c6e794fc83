#include "python/binding/errors.hpp"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "common/memory_shortage.hpp"

namespace velmora::binding {

namespace {

constexpr const char* fault_type_name = "velmora_runtime.NativeFault";
constexpr const char* fault_type_doc =
    "Raised when native code called from Python hits a fatal fault (a broken internal invariant).\n\n"
    "It derives from BaseException, like SystemExit, so that it is not caught by ordinary\n"
    "`except Exception` handlers and usually propagates to the top and ends the interpreter.";
constexpr const char* fault_without_text = "a fault occurred in native code";

PyObject* fault_type = nullptr;

void write_c_stream(const char* stream, std::string_view text) {
    std::FILE* file = std::string_view(stream) == "stderr" ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fflush(file);
}

bool write_python_stream(const char* stream, std::string_view text) {
    PyObject* file = PySys_GetObject(stream);  // borrowed
    if (file == nullptr || file == Py_None) return false;
    PyObject* line = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    if (line == nullptr) return false;
    int failed = PyFile_WriteObject(line, file, Py_PRINT_RAW);
    Py_DECREF(line);
    if (failed != 0) return false;
    PyObject* flushed = PyObject_CallMethod(file, "flush", nullptr);
    Py_XDECREF(flushed);
    return flushed != nullptr;
}

}  // namespace

PyObject* fault_exception_type() {
    if (fault_type == nullptr) {
        fault_type = PyErr_NewExceptionWithDoc(fault_type_name, fault_type_doc, PyExc_BaseException, nullptr);
    }
    return fault_type;
}

void write_to_python_stream(const char* stream, std::string_view text) {
    PyObject* pending = PyErr_GetRaisedException();
    if (!write_python_stream(stream, text)) {
        PyErr_Clear();
        write_c_stream(stream, text);
    }
    PyErr_SetRaisedException(pending);
}

void raise_fault(std::string_view description) {
    std::string text(description.empty() ? std::string_view(fault_without_text) : description);
    write_to_python_stream("stderr", "velmora: fault in native code: " + text + "\n");
    PyObject* type = fault_exception_type();
    if (type == nullptr) return;  // the class could not be made: its error stays set
    PyObject* message = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    if (message == nullptr) return;
    PyErr_SetObject(type, message);
    Py_DECREF(message);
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
    if (text == nullptr) return;
    PyErr_SetObject(PyExc_ValueError, text);
    Py_DECREF(text);
}

void raise_fidl_error(const collect::FidlError& error) { raise_value_error(error.message()); }

void translate_current_exception() {
    try {
        throw;
    } catch (const PythonErrorSet&) {
        if (!PyErr_Occurred()) raise_fault("a Python error was reported but none is set");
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
        raise_fault(std::string_view());
    }
}

}  // namespace velmora::binding
