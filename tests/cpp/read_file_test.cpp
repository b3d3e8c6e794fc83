#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "collect/read_file.hpp"

namespace velmora::collect {
namespace {

const collect::IoError* io_error(const std::expected<std::string, ReadFailure>& read) {
    return read ? nullptr : std::get_if<collect::IoError>(&read.error());
}

std::filesystem::path write_temp(const char* name, std::string_view content) {
    const auto path = std::filesystem::temp_directory_path() / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

TEST(ReadWholeFile, StopsAtTheLimit) {
    // A file that never ends: the read stops, it does not grow without bound.
    const auto endless = read_whole_file("/dev/zero", never_stop, 1 << 20);
    ASSERT_TRUE(endless.has_value());
    EXPECT_EQ(endless->size(), std::size_t{1} << 20);

    const auto path = std::filesystem::temp_directory_path() / "velmora_read_limit_test.fidl";
    std::ofstream(path, std::ios::binary) << "package a\n";
    const auto cut = read_whole_file(path.string(), never_stop, 4);
    const auto whole = read_whole_file(path.string());
    std::filesystem::remove(path);
    ASSERT_TRUE(cut.has_value() && whole.has_value());
    EXPECT_EQ(*cut, "pack");
    EXPECT_EQ(*whole, "package a\n");

    // A limit that falls inside a character is no UTF-8 error: a file that
    // long is refused for its length, whatever its last bytes are.
    const auto split = write_temp("velmora_read_limit_split_test.fidl", "ab\xC3\xA9");
    const auto cut_in_character = read_whole_file(split.string(), never_stop, 3);
    std::filesystem::remove(split);
    ASSERT_TRUE(cut_in_character.has_value());
    EXPECT_EQ(*cut_in_character, "ab\xC3");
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

TEST(ReadWholeFile, WaitsForAFifoWriterThatOpensLate) {
    // No writer when the reader opens: the read waits for one, and then
    // reads what it writes, or nothing when it closes without writing.
    for (const std::string_view text : {std::string_view("package a\n"), std::string_view()}) {
        const auto path = std::filesystem::temp_directory_path() / "velmora_read_late_fifo_test.fidl";
        std::filesystem::remove(path);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        std::thread late_writer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Without waiting: a reader that did not wait is gone, and the
            // open then fails (ENXIO) instead of hanging.
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            ASSERT_GE(writer, 0);
            ASSERT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
            ::close(writer);
        });
        const auto read = read_whole_file(path.string());
        late_writer.join();
        std::filesystem::remove(path);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, text);
    }
}

TEST(ReadWholeFile, RefusesInvalidUtf8WhereverItEnds) {
    struct Case {
        const char* what;
        std::string content;
        std::size_t limit;
    };
    const Case cases[] = {
        {"invalid byte at the very end", "package a\n\xFF", read_limit},
        {"character cut short by the end", "package a\n\xE2\x82", read_limit},
        {"surrogate", "a\xED\xA0\x80", read_limit},
    };
    for (const Case& c : cases) {
        const auto path = write_temp("velmora_read_utf8_test.fidl", c.content);
        const auto read = read_whole_file(path.string(), never_stop, c.limit);
        std::filesystem::remove(path);
        const collect::IoError* error = io_error(read);
        ASSERT_NE(error, nullptr) << c.what;
        EXPECT_EQ(error->diagnostic(), collect::IoError::invalid_utf8().diagnostic()) << c.what;
    }
}

TEST(ReadWholeFile, StopsAtTheFirstInvalidBytesOfAnEndlessDevice) {
    // Its first bytes are already invalid: the read ends there, long before
    // the bound given here (which keeps a reader that does not stop small).
    const auto read = read_whole_file("/dev/urandom", never_stop, std::size_t{64} << 20);
    const collect::IoError* error = io_error(read);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, "InvalidData");
}

TEST(ReadWholeFile, AcceptsCharactersSplitBetweenReads) {
    // A FIFO reports no size: its first reads take one byte, then two, four
    // ..., so these characters arrive in pieces.
    const std::string text = "\xF0\x9F\x98\x80\xC3\xA9\xE2\x82\xAC package \xF4\x8F\xBF\xBF\n";
    const auto path = std::filesystem::temp_directory_path() / "velmora_read_split_test.fidl";
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const int writer = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    std::thread closer([writer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::close(writer);
    });
    const auto read = read_whole_file(path.string());
    closer.join();
    std::filesystem::remove(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, text);
}

TEST(ReadWholeFile, AsksWhetherToStopBetweenReadsOfADeviceThatNeverEnds) {
    // /dev/zero is valid text and never fails with EINTR: only the check
    // between reads can end it before the limit.
    int asked = 0;
    const StopCheck stop_at_third{[](void* count) { return ++*static_cast<int*>(count) == 3; }, &asked};
    const auto read = read_whole_file("/dev/zero", stop_at_third);
    ASSERT_FALSE(read.has_value());
    EXPECT_TRUE(std::holds_alternative<ReadStopped>(read.error()));
    EXPECT_EQ(asked, 3);
}

}  // namespace
}  // namespace velmora::collect
