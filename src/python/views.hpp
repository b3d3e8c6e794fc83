// The view records: what each Python class shows, field for field, in the
// order of its attributes and of its str() lines. No positions, no source text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collect/dump.hpp"

namespace velmora::python::view {

using collect::PathBytes;

struct FidlAnnotation {
    std::string name;
    std::string contents;
};

struct FidlVersion {
    std::optional<std::uint32_t> major;
    std::optional<std::uint32_t> minor;
};

struct FidlEnumValue {
    std::vector<FidlAnnotation> annotations;
    std::string name;
    std::optional<std::uint64_t> value;
};

struct FidlEnumeration {
    std::vector<FidlAnnotation> annotations;
    std::string name;
    std::vector<FidlEnumValue> values;
};

struct FidlVariableDeclaration {
    std::vector<FidlAnnotation> annotations;
    std::string name;
    std::string type_name;
    bool is_array = false;
};

struct FidlTypeDef {
    std::vector<FidlAnnotation> annotations;
    std::string name;
    std::string type_name;
    bool is_array = false;
};

struct FidlStructure {
    std::vector<FidlAnnotation> annotations;
    std::string name;
    std::vector<FidlVariableDeclaration> contents;
};

struct FidlAttribute {
    std::vector<FidlAnnotation> annotations;
    std::string name;
    std::string type_name;
};

struct FidlMethod {
    std::vector<FidlAnnotation> annotations;
    std::string name;
    std::vector<FidlVariableDeclaration> input_parameters;
    std::vector<FidlVariableDeclaration> output_parameters;
};

struct FidlTypeCollection {
    std::vector<FidlAnnotation> annotations;
    std::string name;
    std::optional<FidlVersion> version;
    std::vector<FidlTypeDef> typedefs;
    std::vector<FidlStructure> structures;
    std::vector<FidlEnumeration> enumerations;
};

struct FidlInterface {
    std::vector<FidlAnnotation> annotations;
    std::string name;
    std::optional<FidlVersion> version;
    std::vector<FidlAttribute> attributes;
    std::vector<FidlStructure> structures;
    std::vector<FidlTypeDef> typedefs;
    std::vector<FidlMethod> methods;
    std::vector<FidlEnumeration> enumerations;
};

struct FidlPackage {
    std::vector<std::string> path;
};

struct FidlImportModel {
    PathBytes file_path;
};

struct FidlImportNamespace {
    PathBytes from_;
    std::vector<std::string> imports;
    bool wildcard = false;
};

struct FidlFile {
    std::optional<std::string> file_path;
    std::optional<FidlPackage> package;
    std::vector<FidlImportNamespace> namespaces;
    std::vector<FidlImportModel> import_models;
    std::vector<FidlInterface> interfaces;
    std::vector<FidlTypeCollection> type_collections;
};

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
    f.template field<&FidlVariableDeclaration::type_name>("type_name");
    f.template field<&FidlVariableDeclaration::is_array>("is_array");
}
template <class F>
constexpr void fields(F&& f, const FidlTypeDef* = nullptr) {
    f.template field<&FidlTypeDef::annotations>("annotations");
    f.template field<&FidlTypeDef::name>("name");
    f.template field<&FidlTypeDef::type_name>("type_name");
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
    f.template field<&FidlAttribute::type_name>("type_name");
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

// Hooks for the record dump.
template <ViewRecord R>
std::string_view record_name(const R&) {
    return ClassName<R>::value;
}
template <class D, class R>
struct DumpVisitor {
    D& dumper;
    const R& record;
    template <auto Member>
    void field(const char* name) {
        dumper.field(name, record.*Member);
    }
};

template <class D, ViewRecord R>
void describe(D& d, const R& record) {
    fields(DumpVisitor<D, R>{d, record}, static_cast<const R*>(nullptr));
}

}  // namespace velmora::python::view
