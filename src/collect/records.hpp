// The model of one interface file: plain values that own their lists. Their
// texts are views into the text that was parsed, which the file record keeps
// alive (a record copied out of a file lives only as long as that text).
// Field order is significant: it is the order of the record dump.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora::collect {

using Pos = std::uint32_t;

// A piece of the parsed text.
using Text = std::string_view;
// Whatever keeps the parsed text alive.
using TextOwner = std::shared_ptr<const void>;

struct Annotation {
    Text name;
    Text contents;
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
    Text name;
    std::optional<std::uint64_t> value;
};

struct Enumeration {
    Pos start_position = 0;
    Pos end_position = 0;
    std::vector<Annotation> annotations;
    Text name;
    std::vector<EnumValue> values;
};

// Note: type_n comes before name here (but not in TypeDef).
struct VariableDeclaration {
    Pos start_position = 0;
    Pos end_position = 0;
    std::vector<Annotation> annotations;
    Text type_n;
    Text name;
    bool is_array = false;
};

struct Structure {
    Pos start_position = 0;
    Pos end_position = 0;
    std::vector<Annotation> annotations;
    Text name;
    std::vector<VariableDeclaration> contents;
};

struct TypeDef {
    Pos start_position = 0;
    Pos end_position = 0;
    std::vector<Annotation> annotations;
    Text name;
    Text type_n;
    bool is_array = false;
};

struct Attribute {
    Pos start_position = 0;
    Pos end_position = 0;
    std::vector<Annotation> annotations;
    Text name;
    Text type_n;
};

struct Method {
    Pos start_position = 0;
    Pos end_position = 0;
    std::vector<Annotation> annotations;
    Text name;
    std::vector<VariableDeclaration> input_parameters;
    std::vector<VariableDeclaration> output_parameters;
};

struct TypeCollection {
    Pos start_position = 0;
    Pos end_position = 0;
    std::vector<Annotation> annotations;
    Text name;
    std::optional<Version> version;
    std::vector<TypeDef> typedefs;
    std::vector<Structure> structures;
    std::vector<Enumeration> enumerations;
};

struct Interface {
    Pos start_position = 0;
    Pos end_position = 0;
    std::vector<Annotation> annotations;
    Text name;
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
    Text bytes;
    friend bool operator==(const PathBytes&, const PathBytes&) = default;
};

struct Package {
    std::vector<Text> path;
};

struct ImportModel {
    PathBytes file_path;
};

struct ImportNamespace {
    PathBytes from_;
    std::vector<Text> imports;
    bool wildcard = false;
};

struct FidlFile {
    TextOwner text_owner;
    std::optional<Package> package;
    std::vector<ImportNamespace> namespaces;
    std::vector<ImportModel> import_models;
    std::vector<Interface> interfaces;
    std::vector<TypeCollection> type_collections;
};

}  // namespace velmora::collect
