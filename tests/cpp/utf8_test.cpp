#include <gtest/gtest.h>

#include <string>

#include "common/utf8.hpp"

namespace velmora {
namespace {

TEST(WellFormedUtf8Prefix, TellsACharacterCutShortFromAnInvalidOne) {
    struct Case {
        std::string bytes;
        std::size_t length;
        bool invalid;
    };
    const Case cases[] = {
        {"", 0, false},
        {"plain ascii text", 16, false},
        {"ab\xC3\xA9", 4, false},
        {"ab\xC3", 2, false},          // two-byte character cut after its lead
        {"ab\xF0\x9F\x98", 2, false},  // four-byte character cut after three
        {"ab\xC3x", 2, true},          // lead followed by no continuation
        {"ab\xFF", 2, true},           // never a lead, even at the end
        {"ab\xC0", 2, true},           // overlong lead at the end
        {"ab\xE0\x80", 2, true},       // overlong form, refused at its second byte
        {"ab\xED\xA0", 2, true},       // surrogate, refused at its second byte
        {"ab\xF4\x90", 2, true},       // past U+10FFFF
        {"0123456789\x80"
         "abcdef",
         10, true},  // after the eight-byte ASCII stride
        // The 64- and 32-byte strides: ending on them, stopping inside them,
        // a character across their ends.
        {std::string(128, 'a'), 128, false},
        {std::string(100, 'a') + "\xFF", 100, true},
        {std::string(63, 'a') + "\xC3\xA9" + std::string(70, 'a'), 135, false},
        {std::string(32, 'a'), 32, false},
        {std::string(64, 'a'), 64, false},
        {std::string(35, 'a') + "\xFF" + std::string(40, 'a'), 35, true},
        {std::string(31, 'a') + "\xC3\xA9" + std::string(31, 'a'), 64, false},
        {std::string(32, 'a') + "\xC3", 32, false},
    };
    for (const Case& c : cases) {
        const Utf8Prefix prefix = well_formed_utf8_prefix(c.bytes);
        EXPECT_EQ(prefix.length, c.length) << testing::PrintToString(c.bytes);
        EXPECT_EQ(prefix.invalid, c.invalid) << testing::PrintToString(c.bytes);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.length == c.bytes.size()) << testing::PrintToString(c.bytes);
    }
}

TEST(LossyUtf8, ReplacesEachMaximalInvalidSequence) {
    const std::string long_run(40, 'a');
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"dir/\xC3\xA9t\xC3\xA9.fidl", "dir/\xC3\xA9t\xC3\xA9.fidl"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"a\xC3", "a\xEF\xBF\xBD"},                // cut short at the end
        {"\xE0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong: two replacements
        {"\xF0\x9F\x98"
         "x",
         "\xEF\xBF\xBD"
         "x"},  // three bytes of four: one
        {long_run + "\xFF" + long_run, long_run + "\xEF\xBF\xBD" + long_run},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(lossy_utf8(bytes), text) << testing::PrintToString(bytes);
    }
}

}  // namespace
}  // namespace velmora
