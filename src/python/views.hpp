// What each Python class shows of the model's records, field for field, in the
// order of its attributes and of its str() lines: no positions, no source
// text, and the names Python knows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "collect/dump.hpp"
#include "python/class_list.hpp"

namespace velmora::python::view {

// The view of a loaded file: its model, and the name it was loaded from.
struct LoadedFile : collect::FidlFile {
    // Empty when the model came from a text in memory, and the attribute then reads as None. A
    // path that is present reads as a Python str, because the field is a std::string and not a
    // PathBytes.
    std::optional<std::string> file_path;
};

// Each class by its Python name: the model's records are shown as they are.
#define VELMORA_VIEW_NAME(name, record) using name = record;
// These aliases must stand before view_of and the fields overloads, which name the records by
// them. view_of also needs FidlFile to be an aggregate of a model followed by a path, as
// LoadedFile is.
VELMORA_CLASSES(VELMORA_VIEW_NAME)
#undef VELMORA_VIEW_NAME

// The view of a model: takes it over without copying.
inline FidlFile view_of(collect::FidlFile&& model) { return FidlFile{std::move(model), {}}; }
// The braces fill the base model first and file_path second. Both arguments are moved from, so the
// caller must not read its model afterwards. Python objects keep bare pointers to records, so the
// view has to be in its final place before one of them is wrapped.
inline FidlFile view_of(collect::FidlFile&& model, std::string file_path) {
    return FidlFile{std::move(model), std::move(file_path)};
}

// Each record lists its fields once, in order: the dump and the Python
// attributes are both made from this list. `f` is called as
// f.template field<&Record::member>("name", "what the attribute holds").
template <class F>
constexpr void fields(F&& f, const FidlAnnotation* = nullptr) {
    // The unnamed pointer parameter is a tag that is never dereferenced: its type picks the
    // overload. Callers must pass it, typically as a cast null pointer, because with the default
    // left out all the overloads would fit equally well and the call would be ambiguous.
    f.template field<&FidlAnnotation::name>("name", "Name of the annotation, without its @");
    f.template field<&FidlAnnotation::contents>(
        "contents", "Text after the colon up to the next annotation or the end of the block, as written");
}
template <class F>
constexpr void fields(F&& f, const FidlVersion* = nullptr) {
    f.template field<&FidlVersion::major>("major", "Major version number");
    f.template field<&FidlVersion::minor>("minor", "Minor version number");
}
template <class F>
constexpr void fields(F&& f, const FidlEnumValue* = nullptr) {
    f.template field<&FidlEnumValue::annotations>("annotations",
                                                  "Annotations of the enumerator, in text order");
    f.template field<&FidlEnumValue::name>("name", "Name of the enumerator");
    f.template field<&FidlEnumValue::value>("value", "Value of the enumerator, when one is written");
}
template <class F>
constexpr void fields(F&& f, const FidlEnumeration* = nullptr) {
    f.template field<&FidlEnumeration::annotations>("annotations",
                                                    "Annotations of the enumeration, in text order");
    f.template field<&FidlEnumeration::name>("name", "Name of the enumeration");
    f.template field<&FidlEnumeration::values>("values", "Enumerators, in text order");
}
template <class F>
constexpr void fields(F&& f, const FidlVariableDeclaration* = nullptr) {
    f.template field<&FidlVariableDeclaration::annotations>(
        "annotations", "Annotations of the field or parameter, in text order");
    f.template field<&FidlVariableDeclaration::name>("name", "Name of the field or parameter");
    // The string, not the member's name, is what Python and str() show: the member type_n becomes
    // the attribute type_name. Renaming the member is therefore invisible to Python code, while
    // changing the string breaks it.
    f.template field<&FidlVariableDeclaration::type_n>("type_name",
                                                       "Type as written, without an array marker");
    // The marker is kept out of type_name, so code that needs the full type has to read both
    // attributes: a type written as UInt8[] gives the type_name "UInt8" and is_array True.
    f.template field<&FidlVariableDeclaration::is_array>("is_array",
                                                         "Whether the type carries an array marker []");
}
template <class F>
constexpr void fields(F&& f, const FidlTypeDef* = nullptr) {
    f.template field<&FidlTypeDef::annotations>("annotations", "Annotations of the typedef, in text order");
    f.template field<&FidlTypeDef::name>("name", "Name the typedef declares");
    f.template field<&FidlTypeDef::type_n>("type_name",
                                           "Type the name stands for, as written, without an array marker");
    f.template field<&FidlTypeDef::is_array>("is_array", "Whether the type carries an array marker []");
}
template <class F>
constexpr void fields(F&& f, const FidlStructure* = nullptr) {
    f.template field<&FidlStructure::annotations>("annotations",
                                                  "Annotations of the structure, in text order");
    f.template field<&FidlStructure::name>("name", "Name of the structure");
    f.template field<&FidlStructure::contents>("contents", "Fields of the structure, in text order");
}
// Unlike a typedef or a field, an attribute lists no is_array here, so neither Python nor str()
// shows one for it.
template <class F>
constexpr void fields(F&& f, const FidlAttribute* = nullptr) {
    f.template field<&FidlAttribute::annotations>("annotations",
                                                  "Annotations of the attribute, in text order");
    f.template field<&FidlAttribute::name>("name", "Name of the attribute");
    f.template field<&FidlAttribute::type_n>("type_name", "Type of the attribute, as written");
}
template <class F>
constexpr void fields(F&& f, const FidlMethod* = nullptr) {
    f.template field<&FidlMethod::annotations>("annotations", "Annotations of the method, in text order");
    f.template field<&FidlMethod::name>("name", "Name of the method");
    f.template field<&FidlMethod::input_parameters>("input_parameters",
                                                    "Parameters of the in block, in text order");
    f.template field<&FidlMethod::output_parameters>("output_parameters",
                                                     "Parameters of the out block, in text order");
}
// The order of the lines is visible to users, since str() prints the fields in it. It is set for
// each record separately: typedefs come before structures here, but after them in FidlInterface.
template <class F>
constexpr void fields(F&& f, const FidlTypeCollection* = nullptr) {
    f.template field<&FidlTypeCollection::annotations>("annotations",
                                                       "Annotations of the type collection, in text order");
    f.template field<&FidlTypeCollection::name>("name", "Name of the type collection");
    f.template field<&FidlTypeCollection::version>("version", "Version block of the type collection");
    f.template field<&FidlTypeCollection::typedefs>("typedefs",
                                                    "Typedefs of the type collection, in text order");
    f.template field<&FidlTypeCollection::structures>("structures",
                                                      "Structures of the type collection, in text order");
    f.template field<&FidlTypeCollection::enumerations>("enumerations",
                                                        "Enumerations of the type collection, in text order");
}
template <class F>
constexpr void fields(F&& f, const FidlInterface* = nullptr) {
    f.template field<&FidlInterface::annotations>("annotations",
                                                  "Annotations of the interface, in text order");
    f.template field<&FidlInterface::name>("name", "Name of the interface");
    f.template field<&FidlInterface::version>("version", "Version block of the interface");
    f.template field<&FidlInterface::attributes>("attributes", "Attributes of the interface, in text order");
    f.template field<&FidlInterface::structures>("structures", "Structures of the interface, in text order");
    f.template field<&FidlInterface::typedefs>("typedefs", "Typedefs of the interface, in text order");
    f.template field<&FidlInterface::methods>("methods", "Methods of the interface, in text order");
    f.template field<&FidlInterface::enumerations>("enumerations",
                                                   "Enumerations of the interface, in text order");
}
// The name is shown in pieces, not as one string: a package declared as a.b.c has the parts a, b
// and c.
template <class F>
constexpr void fields(F&& f, const FidlPackage* = nullptr) {
    f.template field<&FidlPackage::path>("path", "Parts of the package's dotted name");
}
// This file_path is the text found in the import statement. It shares only its name with
// FidlFile's file_path, which tells where the importing file itself was read from.
template <class F>
constexpr void fields(F&& f, const FidlImportModel* = nullptr) {
    f.template field<&FidlImportModel::file_path>(
        "file_path", "Path of the imported model, as written between the quotes");
}
template <class F>
constexpr void fields(F&& f, const FidlImportNamespace* = nullptr) {
    // The trailing underscore is needed in Python: from is a keyword there, so an attribute of
    // that name could not be read with a plain dot.
    f.template field<&FidlImportNamespace::from_>(
        "from_", "Path of the file imported from, as written between the quotes");
    // The two fields together give the imported name back: an import of a.b.* has the parts a and
    // b here and wildcard True, so the star is not among the parts.
    f.template field<&FidlImportNamespace::imports>("imports",
                                                    "Parts of the imported dotted name, before the .*");
    f.template field<&FidlImportNamespace::wildcard>("wildcard", "Whether the import ends in .*");
}
// Only file_path belongs to the view itself; the other members come from the model it derives
// from. A pointer to a member of the base also applies to a derived object, so the dump and the
// attribute getters need no special case for them.
template <class F>
constexpr void fields(F&& f, const FidlFile* = nullptr) {
    f.template field<&FidlFile::file_path>("file_path",
                                           "Path the file was read from; None for a text read from memory");
    f.template field<&FidlFile::package>("package", "Package declaration of the file");
    f.template field<&FidlFile::namespaces>("namespaces",
                                            "Namespace imports (import ... from), in text order");
    f.template field<&FidlFile::import_models>("import_models",
                                               "Model imports (import model), in text order");
    f.template field<&FidlFile::interfaces>("interfaces", "Interfaces of the file, in text order");
    f.template field<&FidlFile::type_collections>("type_collections",
                                                  "Type collections of the file, in text order");
}

// The class of each record: its name, as Python and the dump show it, and
// its id.
template <class R>
struct ClassName;
// The string and the id are both made from the one name in the class list, so the name Python
// shows and the slot that holds the type object cannot drift apart.
#define VELMORA_CLASS_NAME(name, record)             \
    template <>                                      \
    struct ClassName<record> {                       \
        static constexpr const char* value = #name;  \
        static constexpr ClassId id = ClassId::name; \
    };
// The specializations are keyed by the record type, so a record may stand in the class list only
// once: a second name for the same type would define ClassName for it twice and stop the build.
VELMORA_CLASSES(VELMORA_CLASS_NAME)
#undef VELMORA_CLASS_NAME

template <class R>
concept ViewRecord = requires { ClassName<R>::value; };

// Adapts the static field list to a dumper: for each listed field it reads the value through the
// member pointer and hands it on under the Python name. It holds references only, so it must not
// outlive the dumper or the record; show makes one for a single call.
template <class D, class R>
struct DumpVisitor {
    D& dumper;
    const R& record;
    template <auto Member>
    void field(const char* name, const char* /*doc*/) {
        dumper.field(name, record.*Member);
    }
};

// How an attribute's Python type reads in its docstring (and, from there,
// in the type stubs): "str", "int or None", "list of FidlMethod" ...
template <class T>
struct PythonType;
// The general template is declared but not defined, so a listed field whose type has no
// specialization stops the build in attribute_doc instead of getting a docstring with a wrong
// type.
template <>
struct PythonType<collect::Text> {
    static std::string name() { return "str"; }
};
template <>
struct PythonType<std::string> {
    static std::string name() { return "str"; }
};
template <>
struct PythonType<bool> {
    static std::string name() { return "bool"; }
};
// An optional number of this width is widened to 64 bits before its conversion to a Python int.
// Passed as it is, it would fit the bool and the 64-bit overload of to_python equally well, and
// the call would be ambiguous.
template <>
struct PythonType<std::uint32_t> {
    static std::string name() { return "int"; }
};
template <>
struct PythonType<std::uint64_t> {
    static std::string name() { return "int"; }
};
template <>
struct PythonType<collect::PathBytes> {
    static std::string name() { return "pathlib.Path"; }
};
// Matches just the types in the class list, so a nested record is described by the same name its
// Python class has.
template <ViewRecord R>
struct PythonType<R> {
    static std::string name() { return ClassName<R>::value; }
};
// Wraps the name of the inner type, so the specializations nest: an optional 64-bit number gives
// "int" and then "int or None".
template <class T>
struct PythonType<std::optional<T>> {
    static std::string name() { return PythonType<T>::name() + " or None"; }
};
// The element type is described by its own specialization: a list of FidlMethod records reads
// "list of FidlMethod", a list of texts "list of str".
template <class T>
struct PythonType<collect::List<T>> {
    static std::string name() { return "list of " + PythonType<T>::name(); }
};

// The docstring of an attribute: what it holds, then its type in brackets.
template <class R, auto Member>
std::string attribute_doc(const char* holds) {
    using Field = std::remove_cvref_t<decltype(std::declval<const R&>().*Member)>;
    // Reading a member of a const record yields a const reference, which would match no
    // PythonType, hence the stripped Field type. For FidlFile::file_path the result ends in "(str
    // or None)". The string is returned by value, and getsets has to store it, because the
    // attribute table points to its characters.
    return std::string(holds) + " (" + PythonType<Field>::name() + ")";
}

// The str() of the Python objects: class names, the fields above.
struct ViewStyle {
    // Takes the name from the constant that make_view_type also uses, so a class made as
    // "velmora.FidlMethod" calls itself FidlMethod in its str() too.
    template <ViewRecord R>
    static std::string_view name_of(const R&) {
        return ClassName<R>::value;
    }
    template <class D, ViewRecord R>
    static void show(D& d, const R& record) {
        // The typed null pointer only selects the field list of R; the values are read through the
        // visitor's reference. The visitor is a temporary that lives until this call ends, which
        // is as long as it is needed.
        fields(DumpVisitor<D, R>{d, record}, static_cast<const R*>(nullptr));
    }
};

// Each call starts with a dumper of its own, so no text carries over between objects. Building the
// text can throw, for example when memory runs out; view_str therefore calls this inside
// binding::guarded, which turns the failure into a Python exception.
template <ViewRecord R>
std::string dump(const R& record) {
    collect::BasicDumper<ViewStyle> dumper;
    dumper.write(record);
    return dumper.take();
}

}  // namespace velmora::python::view
