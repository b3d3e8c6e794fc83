// The quoted form of texts and paths, as dumps and messages print them.
#pragma once

#include <string>
#include <string_view>

namespace velmora::collect {

// Quoted form of a text: escapes \\ \" \n \r \t \0, and \u{h} for other
// control characters, grapheme-extending marks and non-printable characters.
std::string quote_text(std::string_view utf8);
// Quoted form of a file-system path: as a text, but ' is escaped too and bytes
// that are not valid UTF-8 are written as \xHH.
std::string quote_path(std::string_view bytes);
// The quoted form of a path without the quotes around it: how notes name a
// file at the head of their lines, where nothing the name holds may act on
// a terminal or begin a line of its own.
std::string escaped_path(std::string_view bytes);

}  // namespace velmora::collect
