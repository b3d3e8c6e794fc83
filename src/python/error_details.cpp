/*
 * Takes the raised exception out of the interpreter, hangs the place attributes and then the note
 * on it, and raises the same object again. The helpers report failure by an empty Ref or false and
 * leave a Python error set, which add_error_details clears. Place and note are tried
 * independently, so losing one does not cost the other.
 */
#include "python/error_details.hpp"

#include <string_view>

#include "python/binding/ref.hpp"

namespace velmora::python {

namespace {

using binding::Ref;

// Invalid UTF-8 becomes U+FFFD instead of an error, so text quoted from a malformed file can still
// be shown.
Ref text_object(std::string_view text) {
    return Ref::steal(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
}

// An empty `value` counts as failure, so callers can pass the result of a constructor straight in.
bool set_attribute(PyObject* error, const char* name, const Ref& value) {
    return value && PyObject_SetAttrString(error, name, value.get()) == 0;
}

// The further places as (filename, pos, lineno, colno, message) tuples,
// in the note's order; empty when the note shows one place.
Ref related_places(const collect::ErrorDetails& details, const Ref& filename) {
    Ref related = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(details.related.size())));
    if (!related) {
        return related;
    }
    for (std::size_t i = 0; i < details.related.size(); ++i) {
        const collect::ErrorDetails::Related& place = details.related[i];
        Ref message = text_object(place.message);
        if (!message) {
            return message;
        }
        Ref item = Ref::steal(Py_BuildValue("(OnnnO)", filename.get(), static_cast<Py_ssize_t>(place.index),
                                            static_cast<Py_ssize_t>(place.line),
                                            static_cast<Py_ssize_t>(place.column), message.get()));
        if (!item) {
            return item;
        }
        // PyTuple_SetItem takes over the reference, hence release(). If a later item fails,
        // dropping the half-filled tuple is fine: its unfilled slots are null.
        PyTuple_SetItem(related.get(), static_cast<Py_ssize_t>(i), item.release());
    }
    return related;
}

// Requires `details.place` to be set. Attributes set before a failure stay on the exception.
bool set_place(PyObject* error, const collect::ErrorDetails& details) {
    const collect::ErrorDetails::Place& place = *details.place;
    Ref expected = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(place.expected.size())));
    if (!expected) {
        return false;
    }
    for (std::size_t i = 0; i < place.expected.size(); ++i) {
        Ref item = text_object(place.expected[i]);
        if (!item) {
            return false;
        }
        PyTuple_SetItem(expected.get(), static_cast<Py_ssize_t>(i), item.release());
    }
    Ref filename = details.filename ? text_object(*details.filename) : Ref::borrow(Py_None);
    // The order matters: a `filename` that could not be made stops the chain before related_places
    // would build tuples from it.
    return set_attribute(error, "pos", Ref::steal(PyLong_FromSize_t(place.index))) &&
           set_attribute(error, "lineno", Ref::steal(PyLong_FromSize_t(place.line))) &&
           set_attribute(error, "colno", Ref::steal(PyLong_FromSize_t(place.column))) &&
           set_attribute(error, "filename", filename) && set_attribute(error, "expected", expected) &&
           set_attribute(error, "related", related_places(details, filename));
}

bool add_note(PyObject* error, std::string_view note) {
    Ref text = text_object(note);
    Ref name = Ref::steal(PyUnicode_FromString("add_note"));
    if (!text || !name) {
        return false;
    }
    return static_cast<bool>(Ref::steal(PyObject_CallMethodObjArgs(error, name.get(), text.get(), nullptr)));
}

}  // namespace

void add_error_details(const collect::ErrorDetails& details) {
    // With the exception taken out, the calls below start with no error set.
    PyObject* error = PyErr_GetRaisedException();
    if (error == nullptr) {
        return;
    }
    if (details.place && !set_place(error, details)) {
        PyErr_Clear();
    }
    if (!details.note.empty() && !add_note(error, details.note)) {
        PyErr_Clear();
    }
    // Takes over the reference to `error`, so it is not released here.
    PyErr_SetRaisedException(error);
}

}  // namespace velmora::python
