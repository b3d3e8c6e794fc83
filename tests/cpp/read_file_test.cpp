#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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

TEST(ReadWholeFile, WaitsForAFifoWriterToFinish) {
    // The file is opened without blocking; reads must block again, or the
    // second half, written later, would be lost (or the read would fail).
    const auto path = std::filesystem::temp_directory_path() / "velmora_read_fifo_test.fidl";
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const int writer = ::open(path.c_str(), O_RDWR);  // a writer before the reader opens
    ASSERT_GE(writer, 0);
    std::thread late_writer([writer] {
        ASSERT_EQ(::write(writer, "package ", 8), 8);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(::write(writer, "a\n", 2), 2);
        ::close(writer);
    });
    const auto read = read_whole_file(path.string());
    late_writer.join();
    std::filesystem::remove(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, "package a\n");
}

}  // namespace
}  // namespace velmora::python
