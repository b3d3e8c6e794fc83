// Matching call arguments to named parameters, with the TypeError messages
// Python functions give: every parameter is required, positional or keyword.
#pragma once

#include <Python.h>

#include <initializer_list>
#include <string>
#include <span>

namespace velmora::binding {

struct Signature {
    const char* callable;  // as named in messages, e.g. "FidlFile.__new__()"
    std::initializer_list<const char*> params;
};

// The docstring from which Python reads a callable's __text_signature__,
// made from its signature so that the parameters are written once:
// «new_from_string(file_string)\n--\n\n» for "FidlFile.new_from_string()",
// and the class's own name for a constructor, «FidlFile(file_path)...» for
// "FidlFile.__new__()".
std::string text_signature_doc(const Signature& signature);

// For METH_FASTCALL | METH_KEYWORDS. Fills `out` (one slot per parameter)
// with borrowed references; false with TypeError set on a mismatch.
bool match_fastcall(const Signature& signature, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    std::span<PyObject*> out);

// For tp_new / tp_call: a tuple and an optional dict.
bool match_tuple(const Signature& signature, PyObject* args, PyObject* kwargs, std::span<PyObject*> out);

// Replaces a pending TypeError by one that names the parameter:
// "argument '<name>': " + the pending error's message. Other exceptions,
// subclasses of TypeError among them, are left as they are.
void name_argument_in_type_error(const char* name);

// Sets the TypeError of an argument that is not a str:
// "argument '<name>': '<type name>' object cannot be converted to str".
void raise_not_text(const char* name, PyObject* value);

// The argument as UTF-8 text; only str (or a subclass) is accepted. A str
// that cannot be encoded raises the encoder's UnicodeEncodeError unchanged.
// Null with an exception set on failure.
const char* text_argument(PyObject* value, const char* name, Py_ssize_t* size);

}  // namespace velmora::binding
