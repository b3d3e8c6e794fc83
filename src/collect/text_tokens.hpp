// A rough token scanner for a second look at a refused text: words,
// numbers, quoted paths, annotation blocks and single punctuation bytes,
// with comments passed over. It never fails and reads each byte once,
// so it suits any text, valid or not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmora::collect {

struct TextToken {
    enum class Kind : std::uint8_t {
        Word,         // a name or keyword: a letter or '_', then letters, digits, '_'
        Number,       // a digit, then letters, digits, '_' and '.' (a broken number stays one token)
        Path,         // a quoted path closed on its line
        OpenPath,     // a '"' with no closing one on its line: up to the line's end
        Punctuation,  // any other byte
        Annotation,   // a whole annotation block, "<**" to "**>"
    };
    Kind kind;
    std::size_t begin;
    std::size_t end;
    // The first token of its line, and the blanks before the line's first
    // token (of whichever line this token is on).
    bool starts_line;
    std::size_t indent;
    std::size_t line_start;
};

class TextTokens {
public:
    explicit TextTokens(std::string_view text) : text_(text) {}

    // The next token; false at the end of the text.
    bool next(TextToken& token);
    // A block comment or annotation block ran to the end of the text.
    bool unclosed_comment() const { return unclosed_comment_; }

private:
    void skip_blanks_and_comments();
    // Past the first `close` after `from`, or to the end of the text.
    std::size_t pass_over(std::size_t from, std::string_view close);

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t line_start_ = 0;
    bool line_has_token_ = false;
    std::size_t indent_ = 0;
    bool unclosed_comment_ = false;
};

}  // namespace velmora::collect
