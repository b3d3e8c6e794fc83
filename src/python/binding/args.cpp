/*
 * Binds the arguments of a Python call to a list of named parameters and words the TypeErrors when
 * they do not fit. The two matchers, one per calling convention, go the same way: clear the slots,
 * copy the positional arguments, place the keywords, then look for slots still null. Null is the
 * only mark of a parameter not given, so each step relies on the ones before it. The slots hold
 * references borrowed from the caller's arguments.
 */
#include "python/binding/args.hpp"

#include <string>
#include <string_view>

#include "python/binding/ref.hpp"

namespace velmora::binding {

namespace {

Py_ssize_t param_count(const Signature& signature) {
    return static_cast<Py_ssize_t>(signature.params.size());
}

const char* param_name(const Signature& signature, Py_ssize_t index) {
    return signature.params.begin()[index];
}

// Returns false in every case, so that a matcher can report and fail in one statement. With one
// parameter and two arguments the text ends "takes 1 positional argument but 2 were given".
bool too_many_positional(const Signature& signature, Py_ssize_t given) {
    Py_ssize_t expected = param_count(signature);
    if (expected == 0) {
        PyErr_Format(PyExc_TypeError, "%s takes no arguments (%zd given)", signature.callable, given);
    } else {
        PyErr_Format(PyExc_TypeError, "%s takes %zd positional argument%s but %zd %s given",
                     signature.callable, expected, expected == 1 ? "" : "s", given,
                     given == 1 ? "was" : "were");
    }
    return false;
}

// Places one keyword argument; false with TypeError set when it is unknown
// or already given.
bool place_keyword(const Signature& signature, PyObject* key, PyObject* value, std::span<PyObject*> out) {
    // Checked first, since the ASCII comparison below needs a str.
    if (!PyUnicode_Check(key)) {
        PyErr_Format(PyExc_TypeError, "%s keywords must be strings", signature.callable);
        return false;
    }
    for (Py_ssize_t i = 0; i < param_count(signature); ++i) {
        if (PyUnicode_CompareWithASCIIString(key, param_name(signature, i)) == 0) {
            auto slot = static_cast<std::size_t>(i);
            // Taken by a positional argument or an earlier keyword: with parameters (a, b), the
            // call f(1, a=2) finds slot 0 filled.
            if (out[slot] != nullptr) {
                PyErr_Format(PyExc_TypeError, "%s got multiple values for argument '%s'", signature.callable,
                             param_name(signature, i));
                return false;
            }
            out[slot] = value;
            return true;
        }
    }
    PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%U'", signature.callable, key);
    return false;
}

// Runs after the keywords are placed, and names all gaps in one message: for (a, b, c) with only b
// given, "missing 2 required arguments: 'a', 'c'".
bool check_missing(const Signature& signature, std::span<PyObject*> out) {
    std::string missing;
    Py_ssize_t count = 0;
    for (Py_ssize_t i = 0; i < param_count(signature); ++i) {
        if (out[static_cast<std::size_t>(i)] != nullptr) {
            continue;
        }
        if (count > 0) {
            missing += ", ";
        }
        missing += '\'';
        missing += param_name(signature, i);
        missing += '\'';
        ++count;
    }
    if (count == 0) {
        return true;
    }
    PyErr_Format(PyExc_TypeError, "%s missing %zd required argument%s: %s", signature.callable, count,
                 count == 1 ? "" : "s", missing.c_str());
    return false;
}

}  // namespace

// "()" goes first, or the ".__new__" test would not see its suffix. Any other name keeps what
// follows its last dot: "Outer.make()" becomes "Outer.make", then "make".
std::string text_signature_doc(const Signature& signature) {
    std::string_view name(signature.callable);
    if (name.ends_with("()")) {
        name.remove_suffix(2);
    }
    if (name.ends_with(".__new__")) {
        name.remove_suffix(std::string_view(".__new__").size());
    } else if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) {
        name.remove_prefix(dot + 1);
    }
    std::string doc(name);
    doc += '(';
    for (const char* param : signature.params) {
        if (doc.back() != '(') {
            doc += ", ";
        }
        doc += param;
    }
    // CPython takes the text up to this marker as the signature and what follows as __doc__, which
    // is empty here.
    doc += ")\n--\n\n";
    return doc;
}

bool match_fastcall(const Signature& signature, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    std::span<PyObject*> out) {
    // A vectorcall count may carry a flag in its top bit; this masks it off and leaves a plain
    // count unchanged.
    nargs = PyVectorcall_NARGS(static_cast<std::size_t>(nargs));
    for (PyObject*& slot : out) {
        slot = nullptr;
    }
    // This bound also keeps the copy below inside `out`, which has one slot per parameter.
    if (nargs > param_count(signature)) {
        return too_many_positional(signature, nargs);
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) {
        out[static_cast<std::size_t>(i)] = args[i];
    }
    if (kwnames != nullptr) {
        Py_ssize_t nkw = PyTuple_Size(kwnames);
        for (Py_ssize_t k = 0; k < nkw; ++k) {
            // Keyword values follow the positional ones in `args`, in the order of `kwnames`:
            // after two positional arguments, the first keyword's value is args[2].
            if (!place_keyword(signature, PyTuple_GetItem(kwnames, k), args[nargs + k], out)) {
                return false;
            }
        }
    }
    return check_missing(signature, out);
}

bool match_tuple(const Signature& signature, PyObject* args, PyObject* kwargs, std::span<PyObject*> out) {
    for (PyObject*& slot : out) {
        slot = nullptr;
    }
    Py_ssize_t nargs = PyTuple_Size(args);
    if (nargs > param_count(signature)) {
        return too_many_positional(signature, nargs);
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) {
        out[static_cast<std::size_t>(i)] = PyTuple_GetItem(args, i);
    }
    if (kwargs != nullptr) {
        Py_ssize_t pos = 0;
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        while (PyDict_Next(kwargs, &pos, &key, &value)) {
            if (!place_keyword(signature, key, value, out)) {
                return false;
            }
        }
    }
    return check_missing(signature, out);
}

void name_argument_in_type_error(const char* name) {
    // The checks of the argument raise exactly TypeError; a subclass comes
    // from Python code the check ran (__fspath__, a signal handler) and goes
    // on unchanged.
    PyObject* pending = PyErr_GetRaisedException();
    if (pending == nullptr) {
        return;
    }
    if (Py_TYPE(pending) != reinterpret_cast<PyTypeObject*>(PyExc_TypeError)) {
        PyErr_SetRaisedException(pending);
        return;
    }
    // str() may run Python code and must start with no exception set, which holds because the
    // pending one was taken out above.
    PyObject* complaint = PyObject_Str(pending);
    if (complaint == nullptr) {
        // str() of its argument ran Python code that raised: that exception
        // goes on, the TypeError as its context.
        PyObject* raised = PyErr_GetRaisedException();
        // Takes over the reference to `pending`, so this path does not release it.
        PyException_SetContext(raised, pending);
        PyErr_SetRaisedException(raised);
        return;
    }
    PyErr_Format(PyExc_TypeError, "argument '%s': %U", name, complaint);
    Py_DECREF(complaint);
    Py_DECREF(pending);
}

void raise_not_text(const char* name, PyObject* value) {
    // A class's __name__; a built-in type's C name, module and all
    // ('collections.OrderedDict'), which its fully qualified name repeats.
    PyTypeObject* type = Py_TYPE(value);
    Ref type_name =
        Ref::steal((PyType_GetFlags(type) & Py_TPFLAGS_HEAPTYPE) != 0 ? PyType_GetName(type)
                                                                      : PyType_GetFullyQualifiedName(type));
    // Getting the name failed: the exception that raised stands in place of the TypeError.
    if (!type_name) {
        return;
    }
    PyErr_Format(PyExc_TypeError, "argument '%s': '%U' object cannot be converted to str", name,
                 type_name.get());
}

// `size` receives bytes, not characters: 2 for "é". The text belongs to the str object and lasts
// only as long as that object does.
const char* text_argument(PyObject* value, const char* name, Py_ssize_t* size) {
    if (!PyUnicode_Check(value)) {
        raise_not_text(name, value);
        return nullptr;
    }
    return PyUnicode_AsUTF8AndSize(value, size);
}

}  // namespace velmora::binding
