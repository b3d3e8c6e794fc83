/*
 * Turns the model of one file into the view records by moving its texts and lists. convert_file
 * takes the top-level lists, and each convert overload handles one record and passes its nested
 * lists to convert_all, which calls the overload for their element type, so the recursion follows
 * the shape of the model. The overloads take their record by non-const reference and empty its
 * texts, so a record can be converted only once.
 */
#include "python/convert.hpp"

#include <utility>
#include <vector>

namespace velmora::python {

namespace {

using namespace collect;

// Declared ahead because the overloads below call it for their nested lists, while its body needs
// the overloads. Callers name To; From is deduced.
template <class To, class From>
std::vector<To> convert_all(std::vector<From>& list);

view::FidlAnnotation convert(Annotation& a) { return {std::move(a.name), std::move(a.contents)}; }

view::FidlVersion convert(Version& v) { return {v.major, v.minor}; }

view::FidlEnumValue convert(EnumValue& v) {
    return {convert_all<view::FidlAnnotation>(v.annotations), std::move(v.name), v.value};
}

view::FidlEnumeration convert(Enumeration& e) {
    return {convert_all<view::FidlAnnotation>(e.annotations), std::move(e.name),
            convert_all<view::FidlEnumValue>(e.values)};
}

view::FidlVariableDeclaration convert(VariableDeclaration& d) {
    return {convert_all<view::FidlAnnotation>(d.annotations), std::move(d.name), std::move(d.type_n),
            d.is_array};
}

view::FidlTypeDef convert(TypeDef& t) {
    return {convert_all<view::FidlAnnotation>(t.annotations), std::move(t.name), std::move(t.type_n),
            t.is_array};
}

view::FidlStructure convert(Structure& s) {
    return {convert_all<view::FidlAnnotation>(s.annotations), std::move(s.name),
            convert_all<view::FidlVariableDeclaration>(s.contents)};
}

view::FidlAttribute convert(Attribute& a) {
    return {convert_all<view::FidlAnnotation>(a.annotations), std::move(a.name), std::move(a.type_n)};
}

// The braces fill the view's fields by position. Input and output parameters have the same type
// here, so swapping them would still compile.
view::FidlMethod convert(Method& m) {
    return {convert_all<view::FidlAnnotation>(m.annotations), std::move(m.name),
            convert_all<view::FidlVariableDeclaration>(m.input_parameters),
            convert_all<view::FidlVariableDeclaration>(m.output_parameters)};
}

// A missing version stays missing, and is not turned into 0.0.
std::optional<view::FidlVersion> convert(std::optional<Version>& v) {
    if (!v) return std::nullopt;
    return convert(*v);
}

view::FidlTypeCollection convert(TypeCollection& t) {
    return {convert_all<view::FidlAnnotation>(t.annotations), std::move(t.name), convert(t.version),
            convert_all<view::FidlTypeDef>(t.typedefs), convert_all<view::FidlStructure>(t.structures),
            convert_all<view::FidlEnumeration>(t.enumerations)};
}

view::FidlInterface convert(Interface& i) {
    return {convert_all<view::FidlAnnotation>(i.annotations),
            std::move(i.name),
            convert(i.version),
            convert_all<view::FidlAttribute>(i.attributes),
            convert_all<view::FidlStructure>(i.structures),
            convert_all<view::FidlTypeDef>(i.typedefs),
            convert_all<view::FidlMethod>(i.methods),
            convert_all<view::FidlEnumeration>(i.enumerations)};
}

view::FidlImportModel convert(ImportModel& m) { return {PathBytes{std::move(m.file_path)}}; }

view::FidlImportNamespace convert(ImportNamespace& n) {
    return {PathBytes{std::move(n.from_)}, std::move(n.imports), n.wildcard};
}

// The definition has to follow the convert overloads: the call in it finds those declared above
// this point, and lookup through the argument's own namespace would not add the ones from here.
template <class To, class From>
std::vector<To> convert_all(std::vector<From>& list) {
    std::vector<To> result;
    // The final size is known, so the loop never reallocates. Order is kept, and an empty list
    // gives an empty one.
    result.reserve(list.size());
    for (From& element : list) result.push_back(convert(element));
    return result;
}

}  // namespace

view::FidlFile convert_file(collect::FidlFile&& model, std::optional<std::string> path) {
    view::FidlFile result;
    result.file_path = std::move(path);
    // A file without a package leaves the view's package unset.
    if (model.package) result.package = view::FidlPackage{std::move(model.package->path)};
    result.namespaces = convert_all<view::FidlImportNamespace>(model.namespaces);
    result.import_models = convert_all<view::FidlImportModel>(model.import_models);
    result.interfaces = convert_all<view::FidlInterface>(model.interfaces);
    result.type_collections = convert_all<view::FidlTypeCollection>(model.type_collections);
    // An rvalue reference alone moves nothing, so what the conversion left behind would live on in
    // the caller's object. Moving it into a local frees it on return.
    collect::FidlFile released = std::move(model);  // the model ends here
    return result;
}

}  // namespace velmora::python
