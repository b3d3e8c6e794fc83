// The model of one interface file: plain values that own their texts and lists.
// Field order is significant: it is the order of the record dump.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::collect {

using Pos = std::uint32_t;

struct Annotation {
    std::string name;
    std::string contents;
};

struct Version {
    Pos start_position = 0;
    Pos end_position = 0;
    std::optional<std::uint32_t> major;
    std::optional<std::uint32_t> minor;
};

struct EnumValue {
    Pos start_position = 0;
    Pos end_position = 0;
    std::vector<Annotation> annotations;
    std::string name;
    std::optional<std::uint64_t> value;
};

struct Enumeration {
    Pos start_position = 0;
    Pos end_position = 0;
    std::vector<Annotation> annotations;
    std::string name;
    std::vector<EnumValue> values;
};

// Note: type_n comes before name here (but not in TypeDef).
struct VariableDeclaration {
    Pos start_position = 0;
    Pos end_position = 0;
    std::vector<Annotation> annotations;
    std::string type_n;
    std::string name;
    bool is_array = false;
};

struct Structure {
    Pos start_position = 0;
    Pos end_position = 0;
    std::vector<Annotation> annotations;
    std::string name;
    std::vector<VariableDeclaration> contents;
};

struct TypeDef {
    Pos start_position = 0;
    Pos end_position = 0;
    std::vector<Annotation> annotations;
    std::string name;
    std::string type_n;
    bool is_array = false;
};

struct Attribute {
    Pos start_position = 0;
    Pos end_position = 0;
    std::vector<Annotation> annotations;
    std::string name;
    std::string type_n;
};

struct Method {
    Pos start_position = 0;
    Pos end_position = 0;
    std::vector<Annotation> annotations;
    std::string name;
    std::vector<VariableDeclaration> input_parameters;
    std::vector<VariableDeclaration> output_parameters;
};

struct TypeCollection {
    Pos start_position = 0;
    Pos end_position = 0;
    std::vector<Annotation> annotations;
    std::string name;
    std::optional<Version> version;
    std::vector<TypeDef> typedefs;
    std::vector<Structure> structures;
    std::vector<Enumeration> enumerations;
};

struct Interface {
    Pos start_position = 0;
    Pos end_position = 0;
    std::vector<Annotation> annotations;
    std::string name;
    std::optional<Version> version;
    std::vector<Attribute> attributes;
    std::vector<Structure> structures;
    std::vector<TypeDef> typedefs;
    std::vector<Method> methods;
    std::vector<Enumeration> enumerations;
};

// A file-system path held as the bytes written between the quotes; it dumps
// in the path form and reads in Python as a pathlib.Path.
struct PathBytes {
    std::string bytes;
    friend bool operator==(const PathBytes&, const PathBytes&) = default;
};

struct Package {
    std::vector<std::string> path;
};

struct ImportModel {
    PathBytes file_path;
};

struct ImportNamespace {
    PathBytes from_;
    std::vector<std::string> imports;
    bool wildcard = false;
};

struct FidlFile {
    std::string source_text;
    std::optional<Package> package;
    std::vector<ImportNamespace> namespaces;
    std::vector<ImportModel> import_models;
    std::vector<Interface> interfaces;
    std::vector<TypeCollection> type_collections;
};

}  // namespace velmora::collect
