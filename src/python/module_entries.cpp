#include "python/module_entries.hpp"

#include <array>

#include "python/project.hpp"
#include "python/view_object.hpp"

namespace velmora::python {

namespace {

template <class R>
constexpr ModuleEntry class_entry() {
    return {view::ClassName<R>::value, ModuleEntry::Kind::type, nullptr, &type_object<R>};
}

}  // namespace

std::span<const ModuleEntry> module_entries() {
    static const std::array entries = {
        ModuleEntry{"load_fidl_project", ModuleEntry::Kind::function, &load_fidl_project_def, nullptr},
        class_entry<view::FidlFile>(),
        class_entry<view::FidlTypeCollection>(),
        class_entry<view::FidlInterface>(),
        class_entry<view::FidlVersion>(),
        class_entry<view::FidlAnnotation>(),
        class_entry<view::FidlAttribute>(),
        class_entry<view::FidlStructure>(),
        class_entry<view::FidlVariableDeclaration>(),
        class_entry<view::FidlTypeDef>(),
        class_entry<view::FidlMethod>(),
        class_entry<view::FidlEnumeration>(),
        class_entry<view::FidlEnumValue>(),
        class_entry<view::FidlImportModel>(),
        class_entry<view::FidlImportNamespace>(),
        class_entry<view::FidlPackage>(),
    };
    return entries;
}

}  // namespace velmora::python
