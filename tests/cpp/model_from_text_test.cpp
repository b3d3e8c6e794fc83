// Text to model on small texts: every builder keeps each thing its
// declaration carries, whichever kinds stand beside it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "collect/fidl_file.hpp"
#include "parse_test_support.hpp"

namespace velmora::collect {
namespace {

using parser::testing::parse_capturing;

// The result holds views, not copies, so it must not outlive the text behind the annotations.
// Order and repeats are kept, which lets one comparison with a literal list check the names, their
// count and their order together.
std::vector<std::string_view> names_of(const List<Annotation>& annotations) {
    std::vector<std::string_view> names;
    for (const Annotation& annotation : annotations) {
        names.push_back(annotation.name);
    }
    return names;
}

// Each declaration that may carry annotations carries one named after it,
// and every kind stands beside the others, in both containers.
const std::string annotated =
    "package p\n"
    "<** @tc: t **> typeCollection T {\n"
    "  version { major 1 minor 2 }\n"
    "  <** @tc_typedef: **> typedef D is UInt8\n"
    "  <** @tc_struct: **> struct S { <** @tc_field: **> UInt8 f }\n"
    "  <** @tc_enum: **> enumeration E { <** @tc_value: **> A = 1 }\n"
    "}\n"
    "<** @if: i **> interface I {\n"
    "  version { major 3 minor 4 }\n"
    "  <** @attribute: **> attribute UInt8 a\n"
    "  <** @method: **> method m { in { <** @in: **> UInt8 x } out { <** @out: **> UInt8 y } }\n"
    "  <** @if_typedef: **> typedef D is UInt8\n"
    "  <** @if_struct: **> struct S { <** @if_field: **> UInt8 f }\n"
    "  <** @if_enum: **> enumeration E { <** @if_value: **> A = 1 }\n"
    "}\n";

using Names = std::vector<std::string_view>;

// The type declarations both containers hold, each annotated PREFIX_kind.
template <class Container>
void expect_type_annotations(const Container& container, const std::string& prefix) {
    // The whole list is compared with a one-element list, so a lost annotation, a surplus one or
    // one taken from a neighbour all fail. With prefix "tc" and kind "field" the wanted name is
    // "tc_field". The view inside Names points at the local string, which lives until the check is
    // done.
    const auto expect_one = [&](const List<Annotation>& annotations, const char* kind) {
        const std::string name = prefix + "_" + kind;
        EXPECT_EQ(names_of(annotations), Names{name}) << name;
    };
    // Each size is asserted before the element is indexed. A failed ASSERT returns from this
    // helper only, so the calling test still runs its remaining checks.
    ASSERT_EQ(container.typedefs.size(), 1U);
    expect_one(container.typedefs[0].annotations, "typedef");
    ASSERT_EQ(container.structures.size(), 1U);
    expect_one(container.structures[0].annotations, "struct");
    ASSERT_EQ(container.structures[0].contents.size(), 1U);
    expect_one(container.structures[0].contents[0].annotations, "field");
    ASSERT_EQ(container.enumerations.size(), 1U);
    expect_one(container.enumerations[0].annotations, "enum");
    ASSERT_EQ(container.enumerations[0].values.size(), 1U);
    expect_one(container.enumerations[0].values[0].annotations, "value");
}

TEST(ModelFromText, EveryDeclarationKeepsItsAnnotations) {
    auto parsed = parse_capturing(annotated);
    ASSERT_TRUE(parsed.tree.has_value()) << parsed.printed;
    // Tree nodes carry positions, so the builder needs the very text that was parsed. That text is
    // a namespace-scope constant and outlives the model built from it.
    auto file = build_fidl_file(annotated, *parsed.tree);
    ASSERT_TRUE(file) << file.error().message();
    ASSERT_EQ(file->type_collections.size(), 1U);
    ASSERT_EQ(file->interfaces.size(), 1U);

    const TypeCollection& collection = file->type_collections[0];
    EXPECT_EQ(names_of(collection.annotations), Names{"tc"});
    ASSERT_TRUE(collection.version);
    // The four version numbers in the text all differ, 1.2 here and 3.4 in the interface, so
    // swapping major with minor or one container with the other shows up.
    EXPECT_EQ(collection.version->major, 1U);
    EXPECT_EQ(collection.version->minor, 2U);
    expect_type_annotations(collection, "tc");

    const Interface& interface = file->interfaces[0];
    EXPECT_EQ(names_of(interface.annotations), Names{"if"});
    ASSERT_TRUE(interface.version);
    EXPECT_EQ(interface.version->major, 3U);
    EXPECT_EQ(interface.version->minor, 4U);
    ASSERT_EQ(interface.attributes.size(), 1U);
    EXPECT_EQ(names_of(interface.attributes[0].annotations), Names{"attribute"});
    ASSERT_EQ(interface.methods.size(), 1U);
    const Method& method = interface.methods[0];
    EXPECT_EQ(names_of(method.annotations), Names{"method"});
    ASSERT_EQ(method.input_parameters.size(), 1U);
    // Both parameters are UInt8, but their annotations differ, so exchanged input and output lists
    // would fail here.
    EXPECT_EQ(names_of(method.input_parameters[0].annotations), Names{"in"});
    ASSERT_EQ(method.output_parameters.size(), 1U);
    EXPECT_EQ(names_of(method.output_parameters[0].annotations), Names{"out"});
    // D, S and E are declared under the same names in both containers; the prefix of their
    // annotations alone tells which container a declaration came from.
    expect_type_annotations(interface, "if");
}

}  // namespace
}  // namespace velmora::collect
