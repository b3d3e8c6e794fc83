#include "python/module_entries.hpp"

#include <array>

namespace velmora::python {

std::span<const ModuleEntry> module_entries() {
    static const std::array<ModuleEntry, 0> entries = {};
    return entries;
}

}  // namespace velmora::python
