/*
 * Builds the module's entry table once, on first call: the project loader, then one type entry per
 * class list line. The returned span views that static array.
 */
#include "python/module_entries.hpp"

#include <array>

#include "python/project.hpp"

namespace velmora::python {

std::span<const ModuleEntry> module_entries() {
    static const std::array entries = {
        ModuleEntry{"load_fidl_project", ModuleEntry::Kind::function, &load_fidl_project_def, {}},
#define VELMORA_CLASS_ENTRY(name, record) ModuleEntry{#name, ModuleEntry::Kind::type, nullptr, ClassId::name},
        VELMORA_CLASSES(VELMORA_CLASS_ENTRY)
#undef VELMORA_CLASS_ENTRY
    };
    return entries;
}

}  // namespace velmora::python
