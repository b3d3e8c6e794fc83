// Text to model on whole generated files: the parser's tree feeds the builder.
#include <gtest/gtest.h>

#include "collect/fidl_file.hpp"
#include "parse_test_support.hpp"
#include "test_data.hpp"

namespace velmora::collect {
namespace {

using parser::testing::parse_capturing;
using test_data::generate;

TEST(WholeFile, TenMegabyteGeneratedFileBuilds) {
    std::string text = generate("10M", 2, "--crlf --commas");
    ASSERT_FALSE(text.empty());
    auto parsed = parse_capturing(text);
    ASSERT_TRUE(parsed.tree.has_value()) << parsed.printed;
    const std::size_t size = text.size();
    auto model = build_fidl_file(std::move(text), *parsed.tree);
    ASSERT_TRUE(model) << model.error().message();
    EXPECT_TRUE(model->package.has_value());
    EXPECT_FALSE(model->interfaces.empty());
    EXPECT_FALSE(model->type_collections.empty());
    // The model holds the text its texts view.
    EXPECT_EQ(static_cast<const std::string*>(model->text_owner.get())->size(), size);
}

}  // namespace
}  // namespace velmora::collect
