// The notes that show a person where in a text an error lies: the place as
// "name:line:column: ...", the line itself and a caret under the column.
// Lines and columns count from 1 and columns count characters, as Python's
// SyntaxError does; a line break is a line feed (a carriage return before
// it is left out of the line shown).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collect/errors.hpp"
#include "parser/farthest_failure.hpp"

namespace velmora::collect {

// A byte offset as Python counts: the index of its character in the str,
// and its line and column.
struct TextPlace {
    std::size_t index;
    std::size_t line;
    std::size_t column;
};
TextPlace place_in(std::string_view text, std::size_t offset);

// Lines shown longer than this many characters are cut around the column,
// an ellipsis marking each cut side.
inline constexpr std::size_t longest_line_shown = 100;
inline constexpr std::size_t excerpt_width = 80;

// "name:line:column: what", then the line indented by four blanks and the
// caret under the column (no line when the place is an empty last line).
// The name is escaped as messages escape a path, so that a file's name can
// neither act on a terminal nor begin a line of its own; so are the
// characters of the line that could.
std::string placed_note(std::string_view name, std::string_view text, std::size_t offset,
                        std::string_view what);

// The expected items as the note lists them: keywords and punctuation
// between double quotes (a double quote itself between single ones), names
// of things as they are.
std::vector<std::string> shown_expectations(const std::vector<parser::Expectation>& expected);

// The details of a refused text: `name` is the file's name, or "<string>"
// for a text in memory (then `filename` stays empty).
ErrorDetails refusal_details(std::optional<std::string> filename, std::string_view text,
                             const parser::FarthestFailure& failure);

// The details of a text refused for its length, longer than the parser
// takes: its name and that limit.
ErrorDetails too_long_details(std::optional<std::string> filename);

// The details of a model error that knows its place in `text`; nothing for
// the others.
std::optional<ErrorDetails> model_error_details(const FidlError& error, std::optional<std::string> filename,
                                                std::string_view text);

// The details of a file that could not be read: a note naming it, as one
// file of a project could be any.
ErrorDetails unreadable_file_details(std::string filename);

// The name a note gives the text: the file's name, or "<string>".
std::string_view note_name(const std::optional<std::string>& filename);

}  // namespace velmora::collect
