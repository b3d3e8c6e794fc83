/*
 * Cuts a text into tokens in one forward pass: each call of next passes over blanks and comments,
 * then measures one token from at_. The line state (line_start_, line_has_token_, indent_) lives
 * on between calls, which is how a token knows whether it opens its line. Nothing is refused; a
 * block left open runs to the end of the text and sets unclosed_comment_ for good.
 */
#include "collect/text_tokens.hpp"

#include <algorithm>

namespace velmora::collect {

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::size_t TextTokens::pass_over(std::size_t from, std::string_view close) {
    // Lines inside a comment or annotation have no tokens and so no layout;
    // what follows on its closing line starts no line.
    const std::size_t found = text_.find(close, from + close.size());
    unclosed_comment_ = unclosed_comment_ || found == std::string_view::npos;
    const std::size_t stop = found == std::string_view::npos ? text_.size() : found + close.size();
    const std::size_t last_break = text_.rfind('\n', stop - 1);
    if (last_break != std::string_view::npos && last_break >= from) {
        line_start_ = last_break + 1;
        line_has_token_ = true;
    }
    return stop;
}

void TextTokens::skip_blanks_and_comments() {
    while (at_ < text_.size()) {
        const char c = text_[at_];
        if (c == '\n') {
            ++at_;
            line_start_ = at_;
            line_has_token_ = false;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++at_;
        } else if (text_.substr(at_, 2) == "//") {
            // The break is left unread, so that the first branch resets the line state.
            const std::size_t end = text_.find('\n', at_);
            at_ = end == std::string_view::npos ? text_.size() : end;
        } else if (text_.substr(at_, 2) == "/*") {
            at_ = pass_over(at_, "*/");
        } else {
            return;
        }
    }
}

bool TextTokens::next(TextToken& token) {
    skip_blanks_and_comments();
    if (at_ >= text_.size()) {
        return false;
    }
    // The line fields are filled before the token is measured, because pass_over moves line_start_
    // and an annotation must keep the line it began on.
    token.starts_line = !line_has_token_;
    if (token.starts_line) {
        indent_ = at_ - line_start_;
    }
    line_has_token_ = true;
    token.indent = indent_;
    token.line_start = line_start_;
    token.begin = at_;
    const char c = text_[at_];
    std::size_t end = at_ + 1;
    if (is_letter(c)) {
        token.kind = TextToken::Kind::Word;
        while (end < text_.size() && (is_letter(text_[end]) || is_digit(text_[end]))) {
            ++end;
        }
    } else if (is_digit(c)) {
        token.kind = TextToken::Kind::Number;
        while (end < text_.size() && (is_letter(text_[end]) || is_digit(text_[end]) || text_[end] == '.')) {
            ++end;
        }
    } else if (text_.substr(at_, 3) == "<**") {
        token.kind = TextToken::Kind::Annotation;
        end = pass_over(at_, "**>");
    } else if (c == '"') {
        // Stopping at a break keeps an open quote from swallowing the lines after it.
        const std::size_t quote = text_.find_first_of("\"\n", end);
        if (quote != std::string_view::npos && text_[quote] == '"') {
            token.kind = TextToken::Kind::Path;
            end = quote + 1;
        } else {
            token.kind = TextToken::Kind::OpenPath;
            end = quote == std::string_view::npos ? text_.size() : quote;
        }
    } else {
        token.kind = TextToken::Kind::Punctuation;
    }
    token.end = end;
    at_ = std::max(at_, end);
    return true;
}

}  // namespace velmora::collect
