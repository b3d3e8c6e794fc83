// A fault is a broken internal invariant: a bug of this program, never an
// input error. Engine code raises it with `fault()`; the Python boundary turns
// it into the fault exception after reporting it on standard error.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

namespace velmora {

class Fault : public std::logic_error {
public:
    Fault(const std::string& message, std::source_location where)
        : std::logic_error(message), where_(where) {}

    const std::source_location& where() const noexcept { return where_; }

private:
    std::source_location where_;
};

[[noreturn]] inline void fault(const std::string& message,
                               std::source_location where = std::source_location::current()) {
    throw Fault(message, where);
}

// Checks an invariant that correct code always keeps.
inline void expect(bool holds, const char* what,
                   std::source_location where = std::source_location::current()) {
    if (!holds) [[unlikely]] {
        fault(what, where);
    }
}

}  // namespace velmora
