// What each Python class shows of the model's records, field for field, in the
// order of its attributes and of its str() lines: no positions, no source
// text, and the names Python knows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collect/dump.hpp"

namespace velmora::python::view {

// The model's records are shown as they are; only the file gains the name it
// was loaded from.
using FidlAnnotation = collect::Annotation;
using FidlVersion = collect::Version;
using FidlEnumValue = collect::EnumValue;
using FidlEnumeration = collect::Enumeration;
using FidlVariableDeclaration = collect::VariableDeclaration;
using FidlTypeDef = collect::TypeDef;
using FidlStructure = collect::Structure;
using FidlAttribute = collect::Attribute;
using FidlMethod = collect::Method;
using FidlTypeCollection = collect::TypeCollection;
using FidlInterface = collect::Interface;
using FidlPackage = collect::Package;
using FidlImportModel = collect::ImportModel;
using FidlImportNamespace = collect::ImportNamespace;

struct FidlFile : collect::FidlFile {
    std::optional<std::string> file_path;
};

// The view of a model: takes it over without copying.
inline FidlFile view_of(collect::FidlFile&& model) { return FidlFile{std::move(model), {}}; }
inline FidlFile view_of(collect::FidlFile&& model, std::string file_path) {
    return FidlFile{std::move(model), std::move(file_path)};
}

// Each record lists its fields once, in order: the dump and the Python
// attributes are both made from this list. `f` is called as
// f.template field<&Record::member>("name").
template <class F>
constexpr void fields(F&& f, const FidlAnnotation* = nullptr) {
    f.template field<&FidlAnnotation::name>("name");
    f.template field<&FidlAnnotation::contents>("contents");
}
template <class F>
constexpr void fields(F&& f, const FidlVersion* = nullptr) {
    f.template field<&FidlVersion::major>("major");
    f.template field<&FidlVersion::minor>("minor");
}
template <class F>
constexpr void fields(F&& f, const FidlEnumValue* = nullptr) {
    f.template field<&FidlEnumValue::annotations>("annotations");
    f.template field<&FidlEnumValue::name>("name");
    f.template field<&FidlEnumValue::value>("value");
}
template <class F>
constexpr void fields(F&& f, const FidlEnumeration* = nullptr) {
    f.template field<&FidlEnumeration::annotations>("annotations");
    f.template field<&FidlEnumeration::name>("name");
    f.template field<&FidlEnumeration::values>("values");
}
template <class F>
constexpr void fields(F&& f, const FidlVariableDeclaration* = nullptr) {
    f.template field<&FidlVariableDeclaration::annotations>("annotations");
    f.template field<&FidlVariableDeclaration::name>("name");
    f.template field<&FidlVariableDeclaration::type_n>("type_name");
    f.template field<&FidlVariableDeclaration::is_array>("is_array");
}
template <class F>
constexpr void fields(F&& f, const FidlTypeDef* = nullptr) {
    f.template field<&FidlTypeDef::annotations>("annotations");
    f.template field<&FidlTypeDef::name>("name");
    f.template field<&FidlTypeDef::type_n>("type_name");
    f.template field<&FidlTypeDef::is_array>("is_array");
}
template <class F>
constexpr void fields(F&& f, const FidlStructure* = nullptr) {
    f.template field<&FidlStructure::annotations>("annotations");
    f.template field<&FidlStructure::name>("name");
    f.template field<&FidlStructure::contents>("contents");
}
template <class F>
constexpr void fields(F&& f, const FidlAttribute* = nullptr) {
    f.template field<&FidlAttribute::annotations>("annotations");
    f.template field<&FidlAttribute::name>("name");
    f.template field<&FidlAttribute::type_n>("type_name");
}
template <class F>
constexpr void fields(F&& f, const FidlMethod* = nullptr) {
    f.template field<&FidlMethod::annotations>("annotations");
    f.template field<&FidlMethod::name>("name");
    f.template field<&FidlMethod::input_parameters>("input_parameters");
    f.template field<&FidlMethod::output_parameters>("output_parameters");
}
template <class F>
constexpr void fields(F&& f, const FidlTypeCollection* = nullptr) {
    f.template field<&FidlTypeCollection::annotations>("annotations");
    f.template field<&FidlTypeCollection::name>("name");
    f.template field<&FidlTypeCollection::version>("version");
    f.template field<&FidlTypeCollection::typedefs>("typedefs");
    f.template field<&FidlTypeCollection::structures>("structures");
    f.template field<&FidlTypeCollection::enumerations>("enumerations");
}
template <class F>
constexpr void fields(F&& f, const FidlInterface* = nullptr) {
    f.template field<&FidlInterface::annotations>("annotations");
    f.template field<&FidlInterface::name>("name");
    f.template field<&FidlInterface::version>("version");
    f.template field<&FidlInterface::attributes>("attributes");
    f.template field<&FidlInterface::structures>("structures");
    f.template field<&FidlInterface::typedefs>("typedefs");
    f.template field<&FidlInterface::methods>("methods");
    f.template field<&FidlInterface::enumerations>("enumerations");
}
template <class F>
constexpr void fields(F&& f, const FidlPackage* = nullptr) {
    f.template field<&FidlPackage::path>("path");
}
template <class F>
constexpr void fields(F&& f, const FidlImportModel* = nullptr) {
    f.template field<&FidlImportModel::file_path>("file_path");
}
template <class F>
constexpr void fields(F&& f, const FidlImportNamespace* = nullptr) {
    f.template field<&FidlImportNamespace::from_>("from_");
    f.template field<&FidlImportNamespace::imports>("imports");
    f.template field<&FidlImportNamespace::wildcard>("wildcard");
}
template <class F>
constexpr void fields(F&& f, const FidlFile* = nullptr) {
    f.template field<&FidlFile::file_path>("file_path");
    f.template field<&FidlFile::package>("package");
    f.template field<&FidlFile::namespaces>("namespaces");
    f.template field<&FidlFile::import_models>("import_models");
    f.template field<&FidlFile::interfaces>("interfaces");
    f.template field<&FidlFile::type_collections>("type_collections");
}

// The class name of each record, as Python and the dump show it.
template <class R>
struct ClassName;
#define VELMORA_VIEW_NAME(R) \
    template <>              \
    struct ClassName<R> {    \
        static constexpr const char* value = #R; \
    };
VELMORA_VIEW_NAME(FidlFile)
VELMORA_VIEW_NAME(FidlTypeCollection)
VELMORA_VIEW_NAME(FidlInterface)
VELMORA_VIEW_NAME(FidlVersion)
VELMORA_VIEW_NAME(FidlAnnotation)
VELMORA_VIEW_NAME(FidlAttribute)
VELMORA_VIEW_NAME(FidlStructure)
VELMORA_VIEW_NAME(FidlVariableDeclaration)
VELMORA_VIEW_NAME(FidlTypeDef)
VELMORA_VIEW_NAME(FidlMethod)
VELMORA_VIEW_NAME(FidlEnumeration)
VELMORA_VIEW_NAME(FidlEnumValue)
VELMORA_VIEW_NAME(FidlImportModel)
VELMORA_VIEW_NAME(FidlImportNamespace)
VELMORA_VIEW_NAME(FidlPackage)
#undef VELMORA_VIEW_NAME

template <class R>
concept ViewRecord = requires { ClassName<R>::value; };

template <class D, class R>
struct DumpVisitor {
    D& dumper;
    const R& record;
    template <auto Member>
    void field(const char* name) {
        dumper.field(name, record.*Member);
    }
};

// The str() of the Python objects: class names, the fields above.
struct ViewStyle {
    template <ViewRecord R>
    static std::string_view name_of(const R&) {
        return ClassName<R>::value;
    }
    template <class D, ViewRecord R>
    static void show(D& d, const R& record) {
        fields(DumpVisitor<D, R>{d, record}, static_cast<const R*>(nullptr));
    }
};

template <ViewRecord R>
std::string dump(const R& record) {
    collect::BasicDumper<ViewStyle> dumper;
    dumper.write(record);
    return dumper.take();
}

}  // namespace velmora::python::view
