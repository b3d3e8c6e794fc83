// The details of a failed load on its ValueError: a note that every
// traceback shows (PEP 678), and for an error placed in its text the
// attributes that json.JSONDecodeError also carries, `pos`, `lineno` and
// `colno`, with `filename`, `expected` (empty but for a refused text) and
// `related`, the further places the note shows. No class of its own:
// programs read them off the ValueError they catch.
#pragma once

#include "collect/errors.hpp"

namespace velmora::python {

// Adds them to the exception now set. Whatever fails on the way (no memory
// for the note, say) is dropped and the exception stays as it was raised:
// the details only help, and must never stand in for the error. Not
// noexcept: the references it drops may end the thread (see drop_reference).
void add_error_details(const collect::ErrorDetails& details);

}  // namespace velmora::python
