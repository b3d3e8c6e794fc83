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

parser::Publisher worked_example_tree() {
    return file_tree(
        worked_example,
        {N(package, "package a.b // c", {N(type_ref, "a.b"), N(comment, "// c")}),
         N(import_model, "import model \"x.fidl\"", {N(file_path, "\"x.fidl\"")}),
         N(interface, worked_example.substr(39, 157),
           {N(annotation_block, "<** @description: demo **>\n",
              {N(annotation, "@description: demo ",
                 {N(annotation_name, "description"), N(annotation_content, " demo ")})}),
            N(variable_name, "I"),
            N(open_bracket, "{"),
            N(version, "version { major 1 minor 0 }",
              {N(open_bracket, "{"), N(major, "major 1 ", {N(digits, "1")}),
               N(minor, "minor 0 ", {N(digits, "0")}), N(close_bracket, "}")}),
            N(attribute, "attribute UInt8 level", {N(type_ref, "UInt8"), N(variable_name, "level")}),
            N(enumeration, "enumeration E { A = 1, B }",
              {N(type_dec, "E"), N(open_bracket, "{"),
               N(enum_value, "A = 1, ",
                 {N(variable_name, "A"), N(number, "1", {N(integer, "1", {N(digits, "1")})})}),
               N(enum_value, "B ", {N(variable_name, "B")}), N(close_bracket, "}")}),
            N(method, "method m { in { UInt8[] v } }",
              {N(variable_name, "method «m»"), N(open_bracket, "{"),
               N(input_params, "in { UInt8[] v } ",
                 {N(open_bracket, "{"),
                  N(variable_declaration, "UInt8[] v ",
                    {N(type_ref, "UInt8[]", {N(array, "[]")}), N(variable_name, "v")}),
                  N(close_bracket, "}")}),
               N(close_bracket, "}")}),
            N(close_bracket, "}")})});
}

TEST(FileBuilder, BuildsTheWorkedExample) {
    const parser::Publisher tree = worked_example_tree();
    ASSERT_EQ(tree.size(), 47U);
    auto file = build_fidl_file(worked_example, tree);
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_EQ(file->source_text, worked_example);
    ASSERT_TRUE(file->package);
    EXPECT_EQ(file->package->path, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(file->import_models.size(), 1U);
    EXPECT_EQ(file->import_models[0].file_path, "x.fidl");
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
    EXPECT_TRUE(file->namespaces.empty());
    EXPECT_TRUE(file->type_collections.empty());
}

}  // namespace
}  // namespace velmora::collect
