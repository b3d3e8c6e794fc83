// The classes the module gives Python, one line each: the class name, and the
// record its objects show (a model record, or the view of a loaded file). The
// class ids, the names of the view records, the type objects and the module's
// entries (in this order, after load_fidl_project) are all made from it. A new
// class is a line here and the field list of its record in views.hpp.
#pragma once

#include <cstddef>

#define VELMORA_CLASSES(X)                                   \
    X(FidlFile, LoadedFile)                                  \
    X(FidlTypeCollection, collect::TypeCollection)           \
    X(FidlInterface, collect::Interface)                     \
    X(FidlVersion, collect::Version)                         \
    X(FidlAnnotation, collect::Annotation)                   \
    X(FidlAttribute, collect::Attribute)                     \
    X(FidlStructure, collect::Structure)                     \
    X(FidlVariableDeclaration, collect::VariableDeclaration) \
    X(FidlTypeDef, collect::TypeDef)                         \
    X(FidlMethod, collect::Method)                           \
    X(FidlEnumeration, collect::Enumeration)                 \
    X(FidlEnumValue, collect::EnumValue)                     \
    X(FidlImportModel, collect::ImportModel)                 \
    X(FidlImportNamespace, collect::ImportNamespace)         \
    X(FidlPackage, collect::Package)

namespace velmora::python {

// A class's place in the list, and in the process-wide table of type objects.
enum class ClassId : std::size_t {
#define VELMORA_CLASS_ID(name, record) name,
    VELMORA_CLASSES(VELMORA_CLASS_ID)
#undef VELMORA_CLASS_ID
};

#define VELMORA_ONE_CLASS(name, record) +1
inline constexpr std::size_t class_count = 0 VELMORA_CLASSES(VELMORA_ONE_CLASS);
#undef VELMORA_ONE_CLASS

}  // namespace velmora::python
