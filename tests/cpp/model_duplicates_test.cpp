// The duplicate-name rule: which lists are checked, which earlier element is
// reported, and the messages as users read them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "collect/dump.hpp"
#include "collect/enumeration.hpp"
#include "collect/fidl_file.hpp"
#include "tree_spec.hpp"

namespace velmora::collect {
namespace {

using testing::file_tree;
using testing::N;
using enum parser::Rules;

// A helper with the same name and signature exists in model_builders_test.cpp. Both sit in unnamed
// namespaces, which keeps them from clashing when the tests are linked into one program.
Result<FidlFile> build(const std::string& source, const std::vector<N>& file_children) {
    return build_fidl_file(source, file_tree(source, file_children));
}

// The name is given with its keyword and marked, because a short name can also occur inside the
// keyword: the a of "interface a" is found in "interface" too.
N empty_interface(std::string text, std::string name) {
    return N(interface, std::move(text), {N(variable_name, "interface «" + name + "»")});
}

TEST(Duplicates, InterfaceMessageInFull) {
    // Each declaration takes 15 bytes plus a newline, so the third starts at 32 and ends at 47.
    // The middle one, named with a small a, is no duplicate: names are compared with case, and the
    // report pairs the first with the third.
    const std::string source = "interface A { }\ninterface a { }\ninterface A { }\n";
    auto file =
        build(source, {empty_interface("interface A { }", "A"), empty_interface("interface a { }", "a"),
                       empty_interface("interface A { }", "A")});
    // The result must have failed before error() is read, so a build that succeeds ends the test
    // here.
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().message(),
              "The Interface: 'A' already exists!\n"
              "First Interface\n"
              "Interface {\n"
              "    start_position: 0,\n"
              "    end_position: 15,\n"
              "    annotations: [],\n"
              "    name: \"A\",\n"
              "    version: None,\n"
              "    attributes: [],\n"
              "    structures: [],\n"
              "    typedefs: [],\n"
              "    methods: [],\n"
              "    enumerations: [],\n"
              "}\n"
              "Second Interface\n"
              "Interface {\n"
              "    start_position: 32,\n"
              "    end_position: 47,\n"
              "    annotations: [],\n"
              "    name: \"A\",\n"
              "    version: None,\n"
              "    attributes: [],\n"
              "    structures: [],\n"
              "    typedefs: [],\n"
              "    methods: [],\n"
              "    enumerations: [],\n"
              "}");
}

TEST(Duplicates, MethodMessageUsesStructLabels) {
    // The two methods differ in their parameters, yet they clash: the name alone decides, and
    // there is no overloading by parameter list. The message calls both records "Struct" although
    // they are dumped as Method, and users see that wording, so the test fixes it. The second
    // method starts at 31, after 14 bytes of header, a blank, 14 bytes of method, a newline and
    // another blank.
    const std::string source = "interface I {\n method get { }\n method get { out { X x } }\n}";
    auto file =
        build(source,
              {N(interface, source,
                 {N(variable_name, "I"), N(method, "method get { }", {N(variable_name, "get")}),
                  N(method, "method get { out { X x } }",
                    {N(variable_name, "get"),
                     N(output_params, "out { X x }",
                       {N(variable_declaration, "X x", {N(type_ref, "X"), N(variable_name, "«x»")})})})})});
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().message(),
              "The Method: 'get' already exists.\n"
              "First Struct\n"
              "Method {\n"
              "    start_position: 15,\n"
              "    end_position: 29,\n"
              "    annotations: [],\n"
              "    name: \"get\",\n"
              "    input_parameters: [],\n"
              "    output_parameters: [],\n"
              "}\n"
              "Second Struct\n"
              "Method {\n"
              "    start_position: 31,\n"
              "    end_position: 57,\n"
              "    annotations: [],\n"
              "    name: \"get\",\n"
              "    input_parameters: [],\n"
              "    output_parameters: [\n"
              "        VariableDeclaration {\n"
              "            start_position: 50,\n"
              "            end_position: 53,\n"
              "            annotations: [],\n"
              "            type_n: \"X\",\n"
              "            name: \"x\",\n"
              "            is_array: false,\n"
              "        },\n"
              "    ],\n"
              "}");
}

// Three members of one kind named A, B, A in a container; the report must
// pair the first A with the second.
struct MemberCase {
    parser::Rules container;
    parser::Rules member;
    std::string keyword;
    // Only the start of the message, up to the opening of the first dumped record. The rest
    // depends on positions, which the loop checks separately.
    std::string first_lines;
};

// Gives a member just the children that carry its name and, where there is one, its type.
// Attributes, methods and enumerators are named by a variable_name node; typedefs, structures and
// enumerations by a type_dec node. A name under the wrong rule would not test the duplicate check.
// The marks matter for names such as s, which is also the first letter of "struct".
N member_node(parser::Rules rule, const std::string& text, const std::string& name) {
    switch (rule) {
    case attribute: return N(rule, text, {N(type_ref, "X"), N(variable_name, "«" + name + "»")});
    // The text "typedef A" names no type, so the type reference is laid over the keyword. The
    // duplicate check looks at the declared name and is not affected.
    case typedef_: return N(rule, text, {N(type_ref, "typedef"), N(type_dec, "«" + name + "»")});
    case method: return N(rule, text, {N(variable_name, "«" + name + "»")});
    case structure:
    case enumeration: return N(rule, text, {N(type_dec, "«" + name + "»")});
    case enum_value: return N(rule, text, {N(variable_name, "«" + name + "»")});
    // A table row with a rule that has no shape here ends the test with an exception instead of
    // building a malformed tree.
    default: throw std::logic_error("not a member rule");
    }
}

TEST(Duplicates, FirstEarlierMemberIsReported) {
    const MemberCase cases[] = {
        {interface, attribute, "attribute X",
         "The attribute: 'A' already exists.\nFirst Attribute\nAttribute {"},
        {interface, typedef_, "typedef", "The typedef: 'A' already exists.\nFirst typedef\nTypeDef {"},
        {interface, structure, "struct", "The Struct: 'A' already exists.\nFirst Struct\nStructure {"},
        {interface, enumeration, "enumeration",
         "The Enumeration: 'A' already exists.\nFirst Enum\nEnumeration {"},
        {type_collection, typedef_, "typedef", "The typedef: 'A' already exists.\nFirst typedef\nTypeDef {"},
        {type_collection, structure, "struct", "The Struct: 'A' already exists.\nFirst Struct\nStructure {"},
        {type_collection, enumeration, "enumeration",
         "The Enumeration: 'A' already exists.\nFirst Enum\nEnumeration {"},
        {enumeration, enum_value, "", "The Enum Value: 'A' already exists.\nFirst Enum Value\nEnumValue {"},
    };
    for (const MemberCase& c : cases) {
        SCOPED_TRACE(c.first_lines);
        // The fourth member is a further A, so the report has to stop at the first repeat: it
        // names the third member as the second holder, not the last one. B in between shows that
        // the check is not limited to neighbours.
        const std::vector<std::string> names = {"A", "B", "A", "A"};
        std::vector<std::string> texts;
        std::string body;
        for (const std::string& name : names) {
            // With a keyword the member reads like "struct A"; without one it is the name alone,
            // as enumerators are written.
            texts.push_back(c.keyword.empty() ? std::string(name) : c.keyword + " " + name);
            body += " " + texts.back() + "\n";
        }
        // The container has no keyword in the text, only "C {". Its kind comes from the rule of
        // its node, so the same text serves for interfaces, type collections and enumerations.
        const std::string source = "C {\n" + body + "}";
        // An enumeration carries its name in a type_dec node, the other two containers in a
        // variable_name node.
        std::vector<N> children = {c.container == enumeration ? N(type_dec, "C") : N(variable_name, "C")};
        for (std::size_t i = 0; i < texts.size(); ++i) {
            children.push_back(member_node(c.member, texts[i], names[i]));
        }
        const N container(c.container, source, children);
        // An enumeration is the root of its own tree and goes straight to build_enumeration as
        // node 1. Interfaces and type collections need the file level around them, because
        // build_fidl_file starts there.
        const parser::Publisher tree = c.container == enumeration ? testing::make_tree(source, {container})
                                                                  : file_tree(source, {container});
        RecordArena arena;
        BuildMemory memory{arena, thread_staging()};
        // The result is a temporary in both branches, so the message is taken into a string before
        // the result goes away.
        const std::string message = c.container == enumeration
                                        ? build_enumeration(source, tree, 1, memory).error().message()
                                        : build_fidl_file(source, tree).error().message();
        EXPECT_TRUE(message.starts_with(c.first_lines)) << message;
        // First A starts at byte 5; the reported second is the third member.
        const std::size_t second_start = 5 + 2 * (texts[0].size() + 2);
        // The text from here on describes the second record, which lets the next two checks tell
        // the records apart. As a worked case, "struct A" has 8 bytes and fills 10 with its blank
        // and newline, so the third member starts at 5 + 2 * 10 = 25.
        const std::size_t second = message.find("\nSecond ");
        ASSERT_NE(second, std::string::npos);
        // If the position is missing, find gives npos, the largest value, and the comparison fails
        // as it should. The comma in the pattern keeps 5 from matching 50 or 57.
        EXPECT_LT(message.find("start_position: 5,"), second) << message;
        EXPECT_NE(message.find("start_position: " + std::to_string(second_start) + ",", second),
                  std::string::npos)
            << message;
    }
}

TEST(Duplicates, TypeCollectionsAndCrossKindNames) {
    // The interface named T between the two collections is no clash, as interfaces and type
    // collections are checked apart. The first collection takes 20 bytes and the interface 15;
    // with a blank after each, the second collection starts at 37.
    const std::string source = "typeCollection T { } interface T { } typeCollection T { }";
    auto collection = [](std::string text) {
        return N(type_collection, std::move(text), {N(variable_name, "typeCollection «T»")});
    };
    auto file = build(source, {collection("typeCollection T { }"), empty_interface("interface T { }", "T"),
                               collection("typeCollection T { }")});
    ASSERT_FALSE(file);
    const std::string message = file.error().message();
    EXPECT_TRUE(
        message.starts_with("The Type Collection: 'T' already exists.\nFirst Type Collection\n"
                            "TypeCollection {\n    start_position: 0,\n"))
        << message;
    EXPECT_NE(message.find("\nSecond Type Collection\nTypeCollection {\n    start_position: 37,\n"),
              std::string::npos);

    // The same name in different member lists, or in different containers, is fine.
    const std::string mixed =
        "interface I { attribute X s method s struct s typedef s is X } interface J { struct s }";
    // The name s is used by an attribute, a method, a structure and a typedef of interface I, and
    // again by a structure of J. A single name table per interface, or one shared by the whole
    // file, would refuse this source.
    auto ok = build(mixed, {N(interface, "interface I { attribute X s method s struct s typedef s is X }",
                              {N(variable_name, "I"), member_node(attribute, "attribute X s", "s"),
                               member_node(method, "method s", "s"), member_node(structure, "struct s", "s"),
                               N(typedef_, "typedef s is X", {N(type_dec, "«s»"), N(type_ref, "X")})}),
                            N(interface, "interface J { struct s }",
                              {N(variable_name, "J"), member_node(structure, "struct s", "s")})});
    ASSERT_TRUE(ok) << ok.error().message();
    EXPECT_EQ(ok->interfaces.size(), 2U);
}

TEST(Duplicates, FieldsAndParameters) {
    // The bare name is enough here, since "X a" contains that letter only once.
    auto field = [](std::string name) {
        return N(variable_declaration, "X " + name, {N(type_ref, "X"), N(variable_name, name)});
    };
    const std::string source = "interface I { struct S { X a X b X a } }";
    auto file =
        build(source,
              {N(interface, source,
                 {N(variable_name, "I"), N(structure, "struct S { X a X b X a }",
                                           {N(type_dec, "S"), field("a"), field("b"), field("a")})})});
    ASSERT_FALSE(file);
    // The whole message is compared: unlike the member messages above, a repeated field is
    // reported without dumping either record.
    EXPECT_EQ(file.error().message(), "The Field: 'a' already exists!");

    // Parameters of a method follow the same rule as the fields of a structure and give the same
    // message, including the word "Field".
    const std::string in_twice = "interface I { method m { in { X a X a } } }";
    auto params =
        build(in_twice,
              {N(interface, in_twice,
                 {N(variable_name, "I"), N(method, "method m { in { X a X a } }",
                                           {N(variable_name, "«m»"),
                                            N(input_params, "in { X a X a }", {field("a"), field("a")})})})});
    ASSERT_FALSE(params);
    EXPECT_EQ(params.error().message(), "The Field: 'a' already exists!");

    // The input and output lists are checked separately, so a may appear once in each.
    const std::string in_and_out = "interface I { method m { in { X a } out { X a } } }";
    auto ok = build(in_and_out, {N(interface, in_and_out,
                                   {N(variable_name, "I"),
                                    N(method, "method m { in { X a } out { X a } }",
                                      {N(variable_name, "«m»"), N(input_params, "in { X a }", {field("a")}),
                                       N(output_params, "out { X a }", {field("a")})})})});
    ASSERT_TRUE(ok) << ok.error().message();
}

TEST(Duplicates, SingleSlotsReportTheFirstRecord) {
    // One source serves both builds, since only nodes count: the first tree holds just the two
    // packages, the second leaves them out and holds the interface with its two versions. Each
    // build therefore meets a single conflict.
    const std::string source =
        "package a.b package c interface I { version { major 1 minor 2 } version { } }";
    // The packages have different paths, yet the second is refused: a file has room for one
    // package, whatever its name. The message dumps only the one already stored.
    auto second_package = build(source, {N(package, "package a.b", {N(type_ref, "a.b")}),
                                         N(package, "package c", {N(type_ref, "c")})});
    ASSERT_FALSE(second_package);
    EXPECT_EQ(
        second_package.error().message(),
        "The Package: 'Package' already exists.\nPackage {\n    path: [\n        \"a\",\n        \"b\",\n"
        "    ],\n}");

    // The second version is empty and still counts as a repeat. The one reported starts at 36,
    // after 22 bytes of packages and 14 of "interface I { ".
    auto second_version =
        build(source, {N(interface, "interface I { version { major 1 minor 2 } version { } }",
                         {N(variable_name, "I"),
                          N(version, "version { major 1 minor 2 }",
                            {N(major, "major 1", {N(digits, "1")}), N(minor, "minor 2", {N(digits, "2")})}),
                          N(version, "version { }")})});
    ASSERT_FALSE(second_version);
    EXPECT_EQ(second_version.error().message(),
              "The Version: 'Version' already exists.\n"
              "Version {\n"
              "    start_position: 36,\n"
              "    end_position: 63,\n"
              "    major: Some(\n"
              "        1,\n"
              "    ),\n"
              "    minor: Some(\n"
              "        2,\n"
              "    ),\n"
              "}");
}

// An enumeration of `count` enumerators V0, V1, ...; with `repeat`, one more
// enumerator at the end repeats the name V<repeat>.
struct LargeEnumeration {
    std::string source;
    parser::Publisher tree;
    // The start offset of each enumerator, in source order; with a repeat, the repeated one is at
    // the back.
    std::vector<parser::Pos> starts;
};

// The repeat must be below count to give a duplicate. With count 3 and repeat 1 the names are V0,
// V1, V2, V1, and as the header line takes 16 bytes, they start at 16, 19, 22 and 25.
LargeEnumeration large_enumeration(std::size_t count, std::optional<std::size_t> repeat) {
    LargeEnumeration result;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        names.push_back("V" + std::to_string(i));
    }
    if (repeat) {
        names.push_back("V" + std::to_string(*repeat));
    }
    result.source = "enumeration E {\n";
    for (const std::string& name : names) {
        // The offset is taken before the name is appended, so it points at the first letter of the
        // name.
        result.starts.push_back(static_cast<parser::Pos>(result.source.size()));
        result.source += name + "\n";
    }
    result.source += "}";
    const auto end = static_cast<parser::Pos>(result.source.size());
    // The outer node needs its end when it is opened, so the source has to be complete by now.
    // Bytes 12 to 13 are the E in the header line.
    result.tree.open(enumeration, 0, end);
    result.tree.open(type_dec, 12, 13);
    result.tree.close();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const parser::Pos start = result.starts[i];
        const auto name_end = static_cast<parser::Pos>(start + names[i].size());
        // The enumerator node takes in the newline after the name, while the name node inside it
        // stops before it. Each open needs its close, inner node first; the enumeration itself is
        // closed after the loop.
        result.tree.open(enum_value, start, name_end + 1);
        result.tree.open(variable_name, start, name_end);
        result.tree.close();
        result.tree.close();
    }
    result.tree.close();
    return result;
}

// Comparing each name with all earlier ones would take about 5 billion comparisons for this list.
// The time is recorded but not asserted, so a slow build does not fail the test by itself.
TEST(Duplicates, HundredThousandEnumeratorsStayLinear) {
    const LargeEnumeration large = large_enumeration(100'000, std::nullopt);
    // The clock starts after the source and tree are made, so the figure covers only the build and
    // the setup of its memory.
    const auto started = std::chrono::steady_clock::now();
    RecordArena arena;
    BuildMemory memory{arena, thread_staging()};
    auto built = build_enumeration(large.source, large.tree, 1, memory);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(built) << built.error().message();
    EXPECT_EQ(built->values.size(), 100'000U);
    // Counting starts at V0, so the last of 100,000 names is V99999.
    EXPECT_EQ(built->values.back().name, "V99999");
    // Informational only: speed goals are checked in benchmarks.
    RecordProperty("build_ms",
                   std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
}

TEST(Duplicates, LateRepeatInALongListReportsTheFirstHolder) {
    const LargeEnumeration large = large_enumeration(100'000, 54'321);
    // The arena is declared before the result and so outlives it, which matters if records in the
    // result refer to arena memory.
    RecordArena arena;
    BuildMemory memory{arena, thread_staging()};
    auto built = build_enumeration(large.source, large.tree, 1, memory);
    ASSERT_FALSE(built);
    // The kind is checked first, because std::get throws when the payload holds another
    // alternative. The pair is a reference into the error and is good only while built lives.
    ASSERT_EQ(built.error().kind(), FidlError::Kind::DuplicateEnumValue);
    const auto& pair = std::get<FidlError::Pair<EnumValue>>(built.error().payload());
    EXPECT_EQ(pair.first.name, "V54321");
    // The first holder is at index 54,321 and the repeat at index 100,000, the last of 100,001
    // entries. The report must still find the original position after nearly 46,000 other names.
    EXPECT_EQ(pair.first.start_position, large.starts[54'321]);
    EXPECT_EQ(pair.second.start_position, large.starts.back());
    EXPECT_TRUE(built.error().message().starts_with("The Enum Value: 'V54321' already exists.\n"));
}

}  // namespace
}  // namespace velmora::collect
