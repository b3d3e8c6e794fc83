// Names and blank runs are scanned sixteen bytes at a time; every byte value
// must end them exactly where the byte-by-byte definition does, at any
// offset within the sixteen and near the end of the text.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "parser/scan.hpp"

namespace velmora::parser {
namespace {

bool is_name_byte(unsigned char b) {
    return b == '_' || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
}
bool is_blank(unsigned char b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n'; }

TEST(ByteRuns, EveryByteEndsNamesAndBlanksWhereItShould) {
    for (unsigned value = 0; value < 256; ++value) {
        const auto b = static_cast<unsigned char>(value);
        for (std::size_t at = 1; at < 40; ++at) {
            for (std::size_t tail : {0U, 1U, 20U}) {
                std::string name(at, 'q');
                name[0] = 'N';
                name += static_cast<char>(b);
                name += std::string(tail, 'z');
                Source names(name);
                Pos name_end = is_name_byte(b) ? static_cast<Pos>(name.size()) : static_cast<Pos>(at);
                ASSERT_EQ(scan::identifier(names, 0).end, name_end) << "byte " << value << " at " << at;

                std::string blank(at, ' ');
                blank[at / 2] = '\t';
                blank += static_cast<char>(b);
                blank += std::string(tail, '\n');
                Source blanks_text(blank);
                Pos blank_end = is_blank(b) ? static_cast<Pos>(blank.size()) : static_cast<Pos>(at);
                ASSERT_EQ(scan::blanks(blanks_text, 0), blank_end) << "byte " << value << " at " << at;
            }
        }
    }
}

// The end of an annotation's contents, byte by byte: its first '@' or "**>".
Pos content_end_by_bytes(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '@' || text.compare(i, 3, "**>") == 0) {
            return static_cast<Pos>(i);
        }
    }
    return static_cast<Pos>(text.size());
}

// Annotation texts are searched sixteen bytes at a time for '@' and '*'; a
// '*' that opens no "**>" is text, also where the chunk or the text ends.
TEST(ByteRuns, AnnotationContentsEndAtTheFirstAtSignOrCloser) {
    for (std::string_view stop : {"@", "**>", "*@", "*", "**", "***>"}) {
        for (std::size_t at = 0; at < 40; ++at) {
            for (std::size_t tail : {0U, 1U, 20U}) {
                std::string text(at, 'x');
                text += stop;
                text += std::string(tail, 'y');
                Source source(text);
                ASSERT_EQ(scan::annotation_content_end(source, 0), content_end_by_bytes(text))
                    << "\"" << stop << "\" at " << at << ", " << tail << " bytes after";
            }
        }
    }
}

}  // namespace
}  // namespace velmora::parser
