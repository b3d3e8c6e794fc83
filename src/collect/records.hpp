// The model of one interface file: plain values. Their texts are views into
// the text that was parsed and their lists views into the file's arena, both
// kept alive by the file record (a record copied out of a file lives only as
// long as they do).
// Field order is significant: it is the order of the record dump.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "collect/record_list.hpp"
#include "common/keep_alive.hpp"

namespace velmora::collect {

using Pos = std::uint32_t;

// A piece of the parsed text.
using Text = std::string_view;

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
    List<Annotation> annotations;
    Text name;
    std::optional<std::uint64_t> value;
};

struct Enumeration {
    Pos start_position = 0;
    Pos end_position = 0;
    List<Annotation> annotations;
    Text name;
    List<EnumValue> values;
};

// Note: type_n comes before name here (but not in TypeDef).
struct VariableDeclaration {
    Pos start_position = 0;
    Pos end_position = 0;
    List<Annotation> annotations;
    Text type_n;
    Text name;
    bool is_array = false;
};

struct Structure {
    Pos start_position = 0;
    Pos end_position = 0;
    List<Annotation> annotations;
    Text name;
    List<VariableDeclaration> contents;
};

struct TypeDef {
    Pos start_position = 0;
    Pos end_position = 0;
    List<Annotation> annotations;
    Text name;
    Text type_n;
    bool is_array = false;
};

struct Attribute {
    Pos start_position = 0;
    Pos end_position = 0;
    List<Annotation> annotations;
    Text name;
    Text type_n;
};

struct Method {
    Pos start_position = 0;
    Pos end_position = 0;
    List<Annotation> annotations;
    Text name;
    List<VariableDeclaration> input_parameters;
    List<VariableDeclaration> output_parameters;
};

struct TypeCollection {
    Pos start_position = 0;
    Pos end_position = 0;
    List<Annotation> annotations;
    Text name;
    std::optional<Version> version;
    List<TypeDef> typedefs;
    List<Structure> structures;
    List<Enumeration> enumerations;
};

struct Interface {
    Pos start_position = 0;
    Pos end_position = 0;
    List<Annotation> annotations;
    Text name;
    std::optional<Version> version;
    List<Attribute> attributes;
    List<Structure> structures;
    List<TypeDef> typedefs;
    List<Method> methods;
    List<Enumeration> enumerations;
};

// A file-system path held as the bytes written between the quotes; it dumps
// in the path form and reads in Python as a pathlib.Path.
struct PathBytes {
    Text bytes;
    friend bool operator==(const PathBytes&, const PathBytes&) = default;
};

struct Package {
    List<Text> path;
};

struct ImportModel {
    PathBytes file_path;
};

struct ImportNamespace {
    PathBytes from_;
    List<Text> imports;
    bool wildcard = false;
};

struct FidlFile {
    KeepAlive text_owner;  // the parsed text
    RecordArena arena;     // holds the lists below
    std::optional<Package> package;
    List<ImportNamespace> namespaces;
    List<ImportModel> import_models;
    List<Interface> interfaces;
    List<TypeCollection> type_collections;
};

}  // namespace velmora::collect
