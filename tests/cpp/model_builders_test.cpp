/*
 * Builds model records from syntax trees spelled out by hand and compares them with the expected
 * names, values and byte positions. A test pairs a source string with nested N specs; file_tree or
 * make_tree turns the two into a Publisher, and build_fidl_file or build_version then reads text
 * and tree together. Source and specs must agree, because node texts are pieces of that string.
 * The number tests run over tables of text and expected value, where nullopt stands for refused
 * input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collect/dump.hpp"
#include "collect/enum_value.hpp"
#include "collect/enumeration.hpp"
#include "collect/fidl_file.hpp"
#include "collect/version.hpp"
#include "tree_spec.hpp"

namespace velmora::collect {
namespace {

using testing::file_tree;
using testing::N;
using enum parser::Rules;

// The byte offsets in the expected dump are counted from this text: the first line takes 17 bytes
// and the second 22, so the annotated interface starts at 39. Adding or removing even one blank
// shifts the positions of everything after it.
const std::string worked_example =
    "package a.b // c\n"
    "import model \"x.fidl\"\n"
    "<** @description: demo **>\n"
    "interface I {\n"
    "  version { major 1 minor 0 }\n"
    "  attribute UInt8 level\n"
    "  enumeration E { A = 1, B }\n"
    "  method m { in { UInt8[] v } }\n"
    "}\n";

// The interface spec starts at its annotation block, not at the keyword, and 157 bytes from 39 end
// at 196, just past the closing brace and before the last newline. Node texts keep the blanks and
// separators that follow them: "A = 1, " runs from 152 to 159, where the node for B starts. The
// name in "method «m»" is marked because the keyword holds an m as well.
parser::Publisher worked_example_tree() {
    return file_tree(
        worked_example,
        {N(package, "package a.b // c", {N(type_ref, "a.b")}),
         N(import_model, "import model \"x.fidl\"", {N(file_path, "\"x.fidl\"")}),
         N(interface, worked_example.substr(39, 157),
           {N(annotation_block, "<** @description: demo **>\n",
              {N(annotation, "@description: demo ",
                 {N(annotation_name, "description"), N(annotation_content, " demo ")})}),
            N(variable_name, "I"),
            N(version, "version { major 1 minor 0 }",
              {N(major, "major 1 ", {N(digits, "1")}), N(minor, "minor 0 ", {N(digits, "0")})}),
            N(attribute, "attribute UInt8 level", {N(type_ref, "UInt8"), N(variable_name, "level")}),
            N(enumeration, "enumeration E { A = 1, B }",
              {N(type_dec, "E"), N(enum_value, "A = 1, ", {N(variable_name, "A"), N(number, "1")}),
               N(enum_value, "B ", {N(variable_name, "B")})}),
            N(method, "method m { in { UInt8[] v } }",
              {N(variable_name, "method «m»"),
               N(input_params, "in { UInt8[] v } ",
                 {N(variable_declaration, "UInt8[] v ",
                    {N(type_ref, "UInt8[]", {N(array, "[]")}), N(variable_name, "v")})})})})});
}

TEST(FileBuilder, BuildsTheWorkedExample) {
    const parser::Publisher tree = worked_example_tree();
    // The specs above list 32 nodes, and two more belong to the tree around them. A different
    // count means the fixture itself is off, so the test stops before it checks the builder.
    ASSERT_EQ(tree.size(), 34U);
    auto file = build_fidl_file(worked_example, tree);
    ASSERT_TRUE(file) << file.error().message();
    // The model keeps its own copy of the text, which its texts view.
    const auto* kept = static_cast<const std::string*>(file->text_owner.get());
    // The cast is right only while text_owner holds a std::string. A null owner has to end the
    // test here, as the next line dereferences the pointer.
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, worked_example);
    ASSERT_TRUE(file->package);
    // The type reference is split at its dot, so a.b gives two path elements.
    EXPECT_EQ(file->package->path, (std::vector<Text>{"a", "b"}));
    ASSERT_EQ(file->import_models.size(), 1U);
    // The file_path node includes the quotes, but the path in the record does not.
    EXPECT_EQ(file->import_models[0].file_path.bytes, "x.fidl");
    // Members are grouped by kind, not by source order: the enumeration at 136 is dumped after the
    // method at 165. Element 0 is read next, so a wrong count must end the test.
    ASSERT_EQ(file->interfaces.size(), 1U);
    // Positions are those of the hand-checked tree above.
    EXPECT_EQ(dump(file->interfaces[0]),
              "Interface {\n"
              "    start_position: 39,\n"
              "    end_position: 196,\n"
              "    annotations: [\n"
              "        Annotation {\n"
              "            name: \"description\",\n"
              "            contents: \" demo \",\n"
              "        },\n"
              "    ],\n"
              "    name: \"I\",\n"
              "    version: Some(\n"
              "        Version {\n"
              "            start_position: 82,\n"
              "            end_position: 109,\n"
              "            major: Some(\n"
              "                1,\n"
              "            ),\n"
              "            minor: Some(\n"
              "                0,\n"
              "            ),\n"
              "        },\n"
              "    ),\n"
              "    attributes: [\n"
              "        Attribute {\n"
              "            start_position: 112,\n"
              "            end_position: 133,\n"
              "            annotations: [],\n"
              "            name: \"level\",\n"
              "            type_n: \"UInt8\",\n"
              "        },\n"
              "    ],\n"
              "    structures: [],\n"
              "    typedefs: [],\n"
              "    methods: [\n"
              "        Method {\n"
              "            start_position: 165,\n"
              "            end_position: 194,\n"
              "            annotations: [],\n"
              "            name: \"m\",\n"
              "            input_parameters: [\n"
              "                VariableDeclaration {\n"
              "                    start_position: 181,\n"
              "                    end_position: 191,\n"
              "                    annotations: [],\n"
              "                    type_n: \"UInt8\",\n"
              "                    name: \"v\",\n"
              "                    is_array: true,\n"
              "                },\n"
              "            ],\n"
              "            output_parameters: [],\n"
              "        },\n"
              "    ],\n"
              "    enumerations: [\n"
              "        Enumeration {\n"
              "            start_position: 136,\n"
              "            end_position: 162,\n"
              "            annotations: [],\n"
              "            name: \"E\",\n"
              "            values: [\n"
              "                EnumValue {\n"
              "                    start_position: 152,\n"
              "                    end_position: 159,\n"
              "                    annotations: [],\n"
              "                    name: \"A\",\n"
              "                    value: Some(\n"
              "                        1,\n"
              "                    ),\n"
              "                },\n"
              "                EnumValue {\n"
              "                    start_position: 159,\n"
              "                    end_position: 161,\n"
              "                    annotations: [],\n"
              "                    name: \"B\",\n"
              "                    value: None,\n"
              "                },\n"
              "            ],\n"
              "        },\n"
              "    ],\n"
              "}");
    // The source has no import from a namespace and no type collection. The enumeration inside the
    // interface must stay with the interface and not show up at file level.
    EXPECT_TRUE(file->namespaces.empty());
    EXPECT_TRUE(file->type_collections.empty());
}

// The tree is a temporary that is gone once this returns, so nothing in the returned file may
// point into it.
Result<FidlFile> build(const std::string& source, const std::vector<N>& file_children) {
    return build_fidl_file(source, file_tree(source, file_children));
}

TEST(FileBuilder, ReadsPackageAndImports) {
    const std::string source =
        "package org // c\n"
        "import model \"x/y.fidl\"\n"
        "import model \"\"\n"
        "import model \"x/y.fidl\"\n"
        "/* c */\n"
        "import a..b.* from \"types.fidl\"\n";
    // The package node covers the trailing comment, but the path comes from the type_ref child, so
    // "// c" does not reach it. The block comment between the imports has no node at all.
    auto file = build(source, {N(package, "package org // c", {N(type_ref, "org")}),
                               N(import_model, "import model \"x/y.fidl\"", {N(file_path, "\"x/y.fidl\"")}),
                               N(import_model, "import model \"\"", {N(file_path, "\"\"")}),
                               N(import_model, "import model \"x/y.fidl\"", {N(file_path, "\"x/y.fidl\"")}),
                               N(import_namespace, "import a..b.* from \"types.fidl\"",
                                 {N(type_ref, "a..b"), N(wildcard, ".*"), N(file_path, "\"types.fidl\"")})});
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_EQ(file->package->path, std::vector<Text>{"org"});
    // The path that occurs twice gives two records: repeated model imports are kept in source
    // order, neither merged nor refused.
    ASSERT_EQ(file->import_models.size(), 3U);
    EXPECT_EQ(file->import_models[0].file_path.bytes, "x/y.fidl");
    EXPECT_EQ(file->import_models[1].file_path.bytes, "");
    EXPECT_EQ(file->import_models[2].file_path.bytes, "x/y.fidl");
    ASSERT_EQ(file->namespaces.size(), 1U);
    // Two dots in a row still split, so a..b gives three elements, the middle one without
    // characters. The ".*" is a node of its own and shows up in wildcard, not as a fourth element.
    EXPECT_EQ(file->namespaces[0].imports, (std::vector<Text>{"a", "", "b"}));
    EXPECT_EQ(file->namespaces[0].from_.bytes, "types.fidl");
    EXPECT_TRUE(file->namespaces[0].wildcard);
}

TEST(FileBuilder, TypeReferencesAndArrays) {
    const std::string source =
        "interface I {\n"
        "  attribute UInt8 [ ] a\n"
        "  typedef T is a.b.C[]\n"
        "  struct S { UInt8 /* c */ [ ] x a.b.C y }\n"
        "}";
    auto file = build(
        source,
        {N(interface, source,
           {N(variable_name, "I"),
            N(attribute, "attribute UInt8 [ ] a",
              {N(type_ref, "UInt8 [ ]", {N(array, " [ ]")}), N(variable_name, "a")}),
            N(typedef_, "typedef T is a.b.C[]", {N(type_dec, "T"), N(type_ref, "a.b.C[]", {N(array, "[]")})}),
            N(structure, "struct S { UInt8 /* c */ [ ] x a.b.C y }",
              {N(type_dec, "S"),
               N(variable_declaration, "UInt8 /* c */ [ ] x ",
                 {N(type_ref, "UInt8 /* c */ [ ]", {N(array, " /* c */ [ ]")}), N(variable_name, "x")}),
               N(variable_declaration, "a.b.C y ", {N(type_ref, "a.b.C"), N(variable_name, "y")})})})});
    ASSERT_TRUE(file) << file.error().message();
    // at() throws on a missing element, so a list that is too short fails the test instead of
    // being read out of range. The reference is good only while file lives.
    const Interface& interface_record = file->interfaces.at(0);
    // An attribute keeps the brackets in type_n as they were written, whereas the typedef and the
    // struct field below drop them and set is_array. Code that compares type names has to allow
    // for both forms.
    EXPECT_EQ(interface_record.attributes.at(0).type_n, "UInt8 [ ]");
    EXPECT_EQ(interface_record.typedefs.at(0).type_n, "a.b.C");
    EXPECT_TRUE(interface_record.typedefs.at(0).is_array);
    const auto& fields = interface_record.structures.at(0).contents;
    ASSERT_EQ(fields.size(), 2U);
    // The array node begins right after UInt8 and takes in the blanks and the comment before the
    // bracket, so the rest of the type reference is the bare name with no trailing blank.
    EXPECT_EQ(fields[0].type_n, "UInt8");
    EXPECT_TRUE(fields[0].is_array);
    EXPECT_EQ(fields[1].type_n, "a.b.C");
    EXPECT_FALSE(fields[1].is_array);
}

TEST(FileBuilder, MethodParameterListsAndTheirAnnotations) {
    const std::string source =
        "interface I { method m { <** @a: in block **> in { <** @p: x **> X x } out { X x } } }";
    // Annotation @a sits inside the input_params node, ahead of the word "in", while @p sits
    // inside the declaration of x. The different places let the checks below tell which record
    // receives which annotation.
    auto file = build(
        source,
        {N(interface, source,
           {N(variable_name, "I"),
            N(method, "method m { <** @a: in block **> in { <** @p: x **> X x } out { X x } }",
              {N(variable_name, "method «m»"),
               N(input_params, "<** @a: in block **> in { <** @p: x **> X x }",
                 {N(annotation_block, "<** @a: in block **> ",
                    {N(annotation, "@a: in block ",
                       {N(annotation_name, "a"), N(annotation_content, " in block ")})}),
                  N(variable_declaration, "<** @p: x **> X x",
                    {N(annotation_block, "<** @p: x **> ",
                       {N(annotation, "@p: x ", {N(annotation_name, "p"), N(annotation_content, " x ")})}),
                     N(type_ref, "X"), N(variable_name, "«x»")})}),
               N(output_params, "out { X x }",
                 {N(variable_declaration, "X x", {N(type_ref, "X"), N(variable_name, "«x»")})})})})});
    ASSERT_TRUE(file) << file.error().message();
    const Method& m = file->interfaces.at(0).methods.at(0);
    // The "in" block has no record of its own, so @a is dropped: it goes neither to the method nor
    // to the parameter, whose single annotation is @p.
    EXPECT_TRUE(m.annotations.empty());
    ASSERT_EQ(m.input_parameters.size(), 1U);
    ASSERT_EQ(m.output_parameters.size(), 1U);
    ASSERT_EQ(m.input_parameters[0].annotations.size(), 1U);
    EXPECT_EQ(m.input_parameters[0].annotations[0].name, "p");
    EXPECT_EQ(m.input_parameters[0].annotations[0].contents, " x ");
    // The output list may use the name x again, although the input list already has it.
    EXPECT_EQ(m.output_parameters[0].name, "x");
}

TEST(Annotations, EmptyContentsAreKept) {
    // «@a:» followed by «@b:» and «@c:» followed by «**>» leave no contents node.
    const std::string source = "<** @a:@b: x\n @c:**> interface I { }";
    auto file =
        build(source,
              {N(interface, source,
                 {N(annotation_block, "<** @a:@b: x\n @c:**> ",
                    {N(annotation, "@a:", {N(annotation_name, "a")}),
                     N(annotation, "@b: x\n ", {N(annotation_name, "b"), N(annotation_content, " x\n ")}),
                     N(annotation, "@c:", {N(annotation_name, "c")})}),
                  N(variable_name, "I")})});
    ASSERT_TRUE(file) << file.error().message();
    const auto& annotations = file->interfaces.at(0).annotations;
    // All three count: an annotation without a contents node still gets its record and its place
    // in the list.
    ASSERT_EQ(annotations.size(), 3U);
    EXPECT_EQ(dump(annotations[0]), "Annotation {\n    name: \"a\",\n    contents: \"\",\n}");
    // Contents are not trimmed: the blank after the colon and the newline before the next
    // annotation both stay.
    EXPECT_EQ(annotations[1].contents, " x\n ");
    EXPECT_EQ(annotations[2].name, "c");
    EXPECT_EQ(annotations[2].contents, "");
}

// Accepted values reach 2^64 - 1, in decimal, 0x or 0b form. The limit is on the value, not on the
// number of digits: leading zeros are free, 64 binary ones fit, and a one followed by 64 zeros is
// 2^64 and is refused. A single plus may precede a decimal number but not a hex one, the prefixes
// are lower case, and a minus sign, blank, fraction or exponent makes the whole text invalid.
TEST(Numbers, ParseInteger) {
    const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
        {"0", 0},
        {"7", 7},
        {"+7", 7},
        {"007", 7},
        {"0x1F", 31},
        {"0xff", 255},
        {"0b101", 5},
        {"18446744073709551615", 18446744073709551615ULL},
        {"000000000000000000000018446744073709551615", 18446744073709551615ULL},
        {"0xFFFFFFFFFFFFFFFF", 18446744073709551615ULL},
        {"0x00000000000000000001", 1},
        {"9999999999999999999", 9999999999999999999ULL},
        {"0b" + std::string(64, '1'), 18446744073709551615ULL},
        {"0b1" + std::string(64, '0'), std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"0x10000000000000000", std::nullopt},
        {"-1", std::nullopt},
        {"- 5", std::nullopt},
        {"+ 5", std::nullopt},
        {"++5", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"1.5", std::nullopt},
        {"2e3", std::nullopt},
        {"0x", std::nullopt},
        {"0b", std::nullopt},
        {"0b102", std::nullopt},
        {"0X10", std::nullopt},
        {"+0x10", std::nullopt},
    };
    // Refused text must give nullopt and not zero, otherwise "0x" could not be told from "0". The
    // text is printed on failure because all rows share this check.
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_integer(text), expected) << text;
    }
}

// Version numbers have 32 bits, fewer than parse_integer accepts. The last row is 2^32 + 1, which
// would turn into 1 if it were cut to 32 bits, so a number that is too large has to be an error
// and must not be narrowed.
TEST(Numbers, VersionNumbersFitIn32Bits) {
    const std::pair<std::string, std::optional<std::uint32_t>> cases[] = {
        {"0", 0},
        {"4294967295", 4294967295U},
        {"0004294967295", 4294967295U},
        {"4294967296", std::nullopt},
        {"4294967297", std::nullopt},
    };
    for (const auto& [digits_text, expected] : cases) {
        const std::string source = "version { major " + digits_text + " minor 1 }";
        const parser::Publisher tree =
            testing::make_tree(source, {N(version, source,
                                          {N(major, "major " + digits_text, {N(digits, digits_text)}),
                                           N(minor, "minor 1", {N(digits, "1"), N(variable_name, "}")})})});
        // The version node is node 1 of this tree, so build_version can be called on it directly,
        // with no file or interface around it.
        auto built = build_version(source, tree, 1);
        // This asks whether a value is expected, not whether it is nonzero: the row for "0" holds
        // an engaged optional and takes the success branch.
        if (expected) {
            ASSERT_TRUE(built) << built.error().message();
            EXPECT_EQ(built->major, expected);
            EXPECT_EQ(built->minor, 1U);  // children after the digits are not looked at
        } else {
            ASSERT_FALSE(built);
            // The message quotes the digits as they stand in the source, for example '4294967296'.
            EXPECT_EQ(built.error().message(), "Could not convert '" + digits_text + "' to an Integer.");
        }
    }
}

}  // namespace
}  // namespace velmora::collect
