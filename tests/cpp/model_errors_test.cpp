// Every error a builder can answer, as users read it, from hand-built trees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collect/dump.hpp"
#include "collect/fidl_file.hpp"
#include "tree_spec.hpp"

namespace velmora::collect {
namespace {

using testing::file_tree;
using testing::N;
using enum parser::Rules;

// One hand-built tree and the exact message its failure must give. The source doubles as the label
// printed when a check fails, so it should tell the cases apart for a reader.
struct TreeCase {
    std::string source;
    // Nodes placed directly under the file node, in text order. They need not form anything a
    // parser would accept, which is how states such as a package without a name are reached.
    std::vector<N> file_children;
    std::string message;
};

// Builds the model from a tree made by hand, so the text itself is never parsed here and the tree
// alone decides which builder branch runs. The result is always a string, which lets callers
// compare with one EXPECT_EQ whether or not the build failed.
std::string build_error(const std::string& source, const std::vector<N>& file_children) {
    auto file = build_fidl_file(source, file_tree(source, file_children));
    if (file) {
        // Reading error() needs a failed result, so a build that unexpectedly succeeds yields this
        // placeholder instead. It matches no expected message, so the case fails with a readable
        // difference.
        return "(built without error)";
    }
    return file.error().message();
}

void expect_messages(const std::vector<TreeCase>& cases) {
    for (const TreeCase& c : cases) {
        // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and one run
        // then shows every message that changed.
        EXPECT_EQ(build_error(c.source, c.file_children), c.message) << c.source;
    }
}

// For example, rule "digits" and location "Version::new" give "Unexpected Node: digits in
// 'Version::new'!". Messages are compared whole, so the location must match the builder's spelling
// letter for letter.
std::string unexpected(std::string_view rule, std::string_view location) {
    return "Unexpected Node: " + std::string(rule) + " in '" + std::string(location) + "'!";
}

// Each tree holds one child its parent has no place for, and the location tells which step refused
// it. A nested case must therefore get through its outer nodes first: the bad child of
// input_params is blamed on Method::params, not on Method::new or Interface::new.
TEST(BuilderErrors, UnexpectedNodeNamesTheRuleAndTheOperation) {
    // A valid name child shared by the interface cases, so that the only thing wrong at interface
    // level is what the case itself puts there.
    const N interface_name(variable_name, "I");
    // Several trees also lack a required part: the structure holding only an enum_value has no
    // type_dec, yet the expected message names the enum_value. An unexpected child is thus
    // reported ahead of a missing name, and moving the missing-part check before the walk over the
    // children would break these cases.
    expect_messages({
        {"package a 1",
         {N(package, "package a", {N(type_ref, "a")}), N(digits, "1")},
         unexpected("digits", "SymblTable::create_symbol_table")},
        {"package a",
         {N(package, "package a", {N(variable_name, "a")})},
         unexpected("variable_name", "Package::new")},
        {"import model \"x\"",
         {N(import_model, "import model \"x\"", {N(type_ref, "model")})},
         unexpected("type_ref", "ImportModel::new")},
        {"import a.* from \"x\"",
         {N(import_namespace, "import a.* from \"x\"", {N(array, "a")})},
         unexpected("array", "ImportNamespace::new")},
        {"interface I { A }",
         {N(interface, "interface I { A }", {interface_name, N(enum_value, "A")})},
         unexpected("enum_value", "Interface::new")},
        {"typeCollection T { attribute X x }",
         {N(type_collection, "typeCollection T { attribute X x }",
            {N(variable_name, "T"), N(attribute, "attribute X x")})},
         unexpected("attribute", "TypeCollection::new")},
        {"interface I { method m { X x } }",
         {N(interface, "interface I { method m { X x } }",
            {interface_name, N(method, "method m { X x }", {N(variable_declaration, "X x")})})},
         unexpected("variable_declaration", "Method::new")},
        {"interface I { method m { in { x } } }",
         {N(interface, "interface I { method m { in { x } } }",
            {interface_name,
             N(method, "method m { in { x } }", {N(input_params, "in { x }", {N(variable_name, "x")})})})},
         unexpected("variable_name", "Method::params")},
        {"interface I { attribute X x { }",
         {N(interface, "interface I { attribute X x { }",
            {interface_name, N(attribute, "attribute X x {", {N(open_bracket, "{")})})},
         unexpected("open_bracket", "Attribute::new")},
        {"interface I { struct S { A } }",
         {N(interface, "interface I { struct S { A } }",
            {interface_name, N(structure, "struct S { A }", {N(enum_value, "A")})})},
         unexpected("enum_value", "Structure::new")},
        {"interface I { typedef T is x }",
         {N(interface, "interface I { typedef T is x }",
            {interface_name, N(typedef_, "typedef T is x", {N(variable_name, "x")})})},
         unexpected("variable_name", "TypeDef::new")},
        {"interface I { struct S { X /* c */ [] x } }",
         {N(interface, "interface I { struct S { X /* c */ [] x } }",
            {interface_name, N(structure, "struct S { X /* c */ [] x }",
                               {N(variable_declaration, "X /* c */ [] x",
                                  {N(type_ref, "X /* c */ []", {N(multiline_comment, "/* c */")})})})})},
         unexpected("multiline_comment", "TypeDef::type_ref")},
        {"interface I { struct S { X x { } }",
         {N(interface, "interface I { struct S { X x { } }",
            {interface_name, N(structure, "struct S { X x { }",
                               {N(variable_declaration, "X x {", {N(open_bracket, "{")})})})},
         unexpected("open_bracket", "VariableDeclaration::new")},
        {"interface I { enumeration E { X x } }",
         {N(interface, "interface I { enumeration E { X x } }",
            {interface_name, N(enumeration, "enumeration E { X x }", {N(variable_declaration, "X x")})})},
         unexpected("variable_declaration", "Enumeration::new")},
        {"interface I { enumeration E { A { } }",
         {N(interface, "interface I { enumeration E { A { } }",
            {interface_name,
             N(enumeration, "enumeration E { A { }", {N(enum_value, "A {", {N(open_bracket, "{")})})})},
         unexpected("open_bracket", "EnumValue::new")},
        {"interface I { version { 1 } }",
         {N(interface, "interface I { version { 1 } }",
            {interface_name, N(version, "version { 1 }", {N(digits, "1")})})},
         unexpected("digits", "Version::new")},
        // Rules on both sides of major and minor in the rule order.
        {"interface I { version { x } }",
         {N(interface, "interface I { version { x } }",
            {interface_name, N(version, "version { x }", {N(variable_name, "x")})})},
         unexpected("variable_name", "Version::new")},
        {"interface I { version { major x 1 } }",
         {N(interface, "interface I { version { major x 1 } }",
            {interface_name, N(version, "version { major x 1 }",
                               {N(major, "major x 1", {N(variable_name, "x"), N(digits, "1")})})})},
         unexpected("variable_name", "Version::new")},
        {"<** x **> interface I { }",
         {N(interface, "<** x **> interface I { }",
            {N(annotation_block, "<** x **>", {N(variable_name, "x")}), interface_name})},
         unexpected("variable_name", "Annotation::new")},
        {"<** @a: // x **> interface I { }",
         {N(interface, "<** @a: // x **> interface I { }",
            {N(annotation_block, "<** @a: // x **>",
               {N(annotation, "@a: // x", {N(annotation_name, "a"), N(comment, "// x")})}),
             interface_name})},
         unexpected("comment", "Annotation::new")},
    });
}

// Puts the fixed prefix before the detail: bug("Name and Contents should exist together") gives
// "This error means the program has a bug: Name and Contents should exist together".
std::string bug(std::string_view text) {
    return "This error means the program has a bug: " + std::string(text);
}

// Here each child present is allowed but a required one is absent. Such a tree is reported as a
// fault of the program, unlike a type collection without a name, which gets a message about the
// user's text.
TEST(BuilderErrors, MissingRequiredPartsAreProgramBugs) {
    const N interface_name(variable_name, "I");
    // Wraps a member in a named interface, text and tree alike: "struct { }" becomes "interface I
    // { struct { } }" with one interface node holding the name and the member. Since the interface
    // has its name, the error can only come from the member.
    auto in_interface = [&](std::string member_text, N member) {
        std::string source = "interface I { " + member_text + " }";
        return std::pair{source, std::vector<N>{N(interface, source, {interface_name, std::move(member)})}};
    };
    // Not const, because the member cases are appended below. These five are top-level nodes and
    // need no interface around them.
    std::vector<TreeCase> cases = {
        {"package a", {N(package, "package a")}, bug("Uninitialized value in Package::new")},
        {"import model",
         {N(import_model, "import model")},
         bug("Uninitialized value: filepath in ImportModel::new")},
        {"import \"x\"",
         {N(import_namespace, "import \"x\"", {N(file_path, "\"x\"")})},
         bug("Uninitialized value: 'import' in ImportNamespace::new")},
        {"import a.*",
         {N(import_namespace, "import a.*", {N(type_ref, "a"), N(wildcard, ".*")})},
         bug("Uninitialized value: 'from' in ImportNamespace::new")},
        {"interface { }",
         {N(interface, "interface { }")},
         bug("Uninitialized value: 'name' in Interface::new")},
    };
    // Entry i here belongs to entry i of member_messages, so insert or move entries in both arrays
    // together. The two "struct S { x }" entries share a text but not a tree: the first
    // declaration has no children and is reported for its name, the second has a name and is
    // reported for its type. The name is therefore checked before the type.
    const std::pair<std::string, N> members[] = {
        {"method { }", N(method, "method { }")},
        {"attribute X", N(attribute, "attribute X", {N(type_ref, "X")})},
        {"attribute x", N(attribute, "attribute x", {N(variable_name, "x")})},
        {"struct { }", N(structure, "struct { }")},
        {"typedef is X", N(typedef_, "typedef is X", {N(type_ref, "X")})},
        {"typedef T is", N(typedef_, "typedef T is", {N(type_dec, "T")})},
        {"struct S { x }", N(structure, "struct S { x }", {N(type_dec, "S"), N(variable_declaration, "x")})},
        {"struct S { x }", N(structure, "struct S { x }",
                             {N(type_dec, "S"), N(variable_declaration, "x", {N(variable_name, "x")})})},
        {"enumeration { }", N(enumeration, "enumeration { }")},
        {"enumeration E { = 1 }",
         N(enumeration, "enumeration E { = 1 }", {N(type_dec, "E"), N(enum_value, "= 1", {N(number, "1")})})},
        {"version { major // c\n }", N(version, "version { major // c\n }", {N(major, "major // c\n")})},
        {"<** @: x **> struct S { }",
         N(structure, "<** @: x **> struct S { }",
           {N(annotation_block, "<** @: x **>", {N(annotation, "@: x", {N(annotation_content, " x")})}),
            N(type_dec, "S")})},
    };
    // The last two messages cover a pair of parts rather than one. The version has a major without
    // digits and no minor at all; the annotation has contents but no name.
    const char* member_messages[] = {
        "Uninitialized value: name in Method::new",
        "Uninitialized value: name in Attribute::new",
        "Uninitialized value: type_n in Attribute::new",
        "Uninitialized value: name in Structure::new",
        "Uninitialized value: name in TypeDef::new",
        "Uninitialized value: type_n in TypeDef::new",
        "Uninitialized value: name in VariableDeclaration::new",
        "Uninitialized value: type_n in VariableDeclaration::new",
        "Uninitialized value: name in Enumeration::new",
        "Uninitialized value: name in EnumValue::new",
        "If Version node exists it should have a major and minor version",
        "Name and Contents should exist together",
    };
    // Catches an entry added to only one array, which would otherwise read past the end or leave a
    // message unused. It can't notice two entries in a different order; the comparison of messages
    // does that.
    static_assert(std::size(members) == std::size(member_messages));
    for (std::size_t i = 0; i < std::size(members); ++i) {
        auto [source, children] = in_interface(members[i].first, members[i].second);
        cases.push_back({source, children, bug(member_messages[i])});
    }
    expect_messages(cases);
}

// A default-constructed Publisher stands for a parse that left no file node to start from. Only
// the kind of the error is fixed here, so its wording may change without touching this test.
TEST(BuilderErrors, TreeWithoutFileNodeIsAnErrorNotACrash) {
    auto file = build_fidl_file("package a", parser::Publisher());
    // ASSERT, because error() on the next line may be read only when the build failed.
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().kind(), FidlError::Kind::ProgramBug);
}

// The message carries the complete source, with the package line and the final line break, not
// just the text of the faulty node.
TEST(BuilderErrors, TypeCollectionWithoutNameQuotesTheWholeTextVerbatim) {
    // The tab, the quotes, the two-byte UTF-8 character and the line breaks are there to show up
    // any escaping, trimming or re-encoding on the way into the message.
    const std::string source = "package p\t// \"caf\xC3\xA9\"\ntypeCollection {\n}\n";
    EXPECT_EQ(build_error(source, {N(package, "package p", {N(type_ref, "p")}),
                                   N(type_collection, "typeCollection {\n}")}),
              "The Type collection requires a name\n" + source);
    // The missing name is reported before any duplicate check.
    const std::string two = "typeCollection { }\ntypeCollection { }";
    EXPECT_EQ(build_error(two, {N(type_collection, "typeCollection { }"),
                                N(type_collection, "typeCollection { }")}),
              "The Type collection requires a name\n" + two);
}

// A value must be written as a plain unsigned integer that fits. 18446744073709551616 is 2^64, one
// more than 64 unsigned bits hold, and "2e3" is refused for its form although its value is whole.
// The message quotes the text as written, so "- 5" keeps its blank.
TEST(BuilderErrors, NumbersThatAreNoIntegers) {
    for (std::string number_text : {"1.5", "-1", "18446744073709551616", "- 5", "2e3"}) {
        const std::string source = "interface I { enumeration E { A = " + number_text + " } }";
        EXPECT_EQ(build_error(source, {N(interface, source,
                                         {N(variable_name, "I"),
                                          N(enumeration, "enumeration E",
                                            {N(type_dec, "E"),
                                             N(enum_value, "A = " + number_text,
                                               {N(variable_name, "A"), N(number, number_text)})})})}),
                  "Could not convert '" + number_text + "' to an Integer.");
    }
}

// Pins the order of checks, since a text with several faults must keep giving the same single
// message.
TEST(BuilderErrors, FirstErrorInTextOrderWins) {
    // A repeated field comes before an unexpected child of the same structure.
    const std::string source = "interface I { struct S { X a X b X a ] } }";
    // Makes a well-formed declaration of type X, so a structure built from these can fail only
    // through a repeated name or another child.
    auto field = [](std::string text, std::string name) {
        return N(variable_declaration, std::move(text),
                 {N(type_ref, "X"), N(variable_name, std::move(name))});
    };
    // The fields arrive as a, b, a, followed by an array node that a structure does not accept.
    // Reporting 'a' requires the duplicate check to run as each field is added; checking names
    // after all children were read would report the array node instead.
    EXPECT_EQ(build_error(source, {N(interface, source,
                                     {N(variable_name, "I"),
                                      N(structure, "struct S { X a X b X a ] }",
                                        {N(type_dec, "S"), field("X a", "a"), field("X b", "b"),
                                         field("X a", "a"), N(array, "]")})})}),
              "The Field: 'a' already exists!");
    // Of two faulty declarations, the earlier one is reported.
    const std::string two = "interface A { } interface B { }";
    // Both interfaces hold a child they can't accept, digits in A and wildcard in B. Only the
    // message for A may come out, whatever order the declarations are built in.
    EXPECT_EQ(build_error(two, {N(interface, "interface A { }", {N(variable_name, "A"), N(digits, "{")}),
                                N(interface, "interface B { }", {N(wildcard, "B")})}),
              unexpected("digits", "Interface::new"));
}

}  // namespace
}  // namespace velmora::collect
