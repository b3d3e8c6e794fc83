#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "python/read_file.hpp"

namespace velmora::python {
namespace {

TEST(ReadWholeFile, StopsAtTheLimit) {
    // A file that never ends: the read stops, it does not grow without bound.
    const auto endless = read_whole_file("/dev/zero", 1 << 20);
    ASSERT_TRUE(endless.has_value());
    EXPECT_EQ(endless->size(), std::size_t{1} << 20);

    const auto path = std::filesystem::temp_directory_path() / "velmora_read_limit_test.fidl";
    std::ofstream(path, std::ios::binary) << "package a\n";
    const auto cut = read_whole_file(path.string(), 4);
    const auto whole = read_whole_file(path.string());
    std::filesystem::remove(path);
    ASSERT_TRUE(cut.has_value() && whole.has_value());
    EXPECT_EQ(*cut, "pack");
    EXPECT_EQ(*whole, "package a\n");
    // The default limit is one byte past the longest text the parser takes.
    EXPECT_EQ(read_limit, std::size_t{1} << 32);
}

}  // namespace
}  // namespace velmora::python
