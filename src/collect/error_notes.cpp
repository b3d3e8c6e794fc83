#include "collect/error_notes.hpp"

#include <algorithm>
#include <functional>
#include <string>

#include "collect/quote.hpp"
#include "collect/second_look.hpp"
#include "collect/unicode_tables.hpp"
#include "common/text_counts.hpp"
#include "common/utf8.hpp"
#include "parser/parse.hpp"

namespace velmora::collect {

namespace {

constexpr std::string_view indent = "    ";
constexpr std::string_view ellipsis = "\u2026";
constexpr std::string_view replacement = "\uFFFD";
// More expected items than this are cut to one fewer and a count.
constexpr std::size_t handful = 6;

// Texts are counted in blocks small enough to stay in the cache while the
// one holding the last line feed is looked at again.
constexpr std::size_t counted_block = 4096;

// A place with the offset of its line's first byte.
struct LinePlace {
    TextPlace place;
    std::size_t line_start;
};

// One pass over the text before `offset` (at most its size), counting
// line feeds and characters block by block; only the last block that holds
// a line feed is read once more, to find where the line begins.
LinePlace locate(std::string_view text, std::size_t offset) {
    const std::string_view before = text.substr(0, std::min(offset, text.size()));
    std::size_t line_feeds = 0;
    std::size_t characters = 0;
    std::size_t last_block = std::string_view::npos;
    std::size_t characters_before_last_block = 0;
    for (std::size_t at = 0; at < before.size(); at += counted_block) {
        const TextCounts counts = count_line_feeds_and_characters(before.substr(at, counted_block));
        if (counts.line_feeds > 0) {
            last_block = at;
            characters_before_last_block = characters;
        }
        line_feeds += counts.line_feeds;
        characters += counts.characters;
    }
    std::size_t line_start = 0;
    std::size_t column = characters;
    if (last_block != std::string_view::npos) {
        const std::string_view block = before.substr(last_block, counted_block);
        line_start = last_block + block.rfind('\n') + 1;
        column =
            characters - characters_before_last_block -
            count_line_feeds_and_characters(before.substr(last_block, line_start - last_block)).characters;
    }
    return {{characters, line_feeds + 1, column + 1}, line_start};
}

// The offset `count` characters after `at`, going no farther than `end`.
std::size_t characters_on(std::string_view text, std::size_t at, std::size_t count, std::size_t end) {
    for (; count > 0 && at < end; --count) {
        ++at;
        while (at < end && is_continuation_byte(text[at])) {
            ++at;
        }
    }
    return at;
}

// The bytes shown as text: invalid UTF-8, controls, format characters and
// line or paragraph separators (which a terminal could act on, or which
// reorder the line or break it) become U+FFFD, each one character, so the
// caret stays under its column; tabs stay, and the caret line repeats them.
std::string shown_text(std::string_view bytes) {
    const std::string decoded = lossy_utf8(bytes);
    std::string out;
    out.reserve(decoded.size());
    for (std::size_t at = 0; at < decoded.size();) {
        const Utf8Step step = utf8_step(decoded, at);
        if (step.code_point != U'\t' && is_control_or_format(step.code_point)) {
            out += replacement;
        } else {
            out.append(decoded, at, step.length);
        }
        at += step.length;
    }
    return out;
}

// The line around `offset`, cut to a window around it when long, and the
// caret under it: the caret's column is `column` (from 0) whatever the
// line holds, also when `offset` is past a carriage return that ends it.
// Only the characters that could be shown are read: a line longer than
// `longest_line_shown` is cut, so no more than that after the column tell
// where the window ends.
std::string excerpt(std::string_view text, std::size_t offset, std::size_t line_start, std::size_t column) {
    // The characters from `offset` on, up to the line's end (a carriage
    // return before it left out) or one past those that could be shown.
    constexpr std::size_t looked_ahead = longest_line_shown + 1;
    std::size_t ahead = 0;
    std::size_t at = offset;
    while (at < text.size() && text[at] != '\n') {
        if (!is_continuation_byte(text[at])) {
            if (ahead == looked_ahead) {
                break;
            }
            ++ahead;
        }
        ++at;
    }
    std::size_t length = column + ahead;
    const bool whole_line = at == text.size() || text[at] == '\n';
    if (whole_line && at > line_start && text[at - 1] == '\r') {
        // The carriage return is not shown; the caret may stand past it.
        length = at - 1 >= offset ? length - 1 : column - 1;
    }
    if (length == 0) {
        return {};
    }
    std::size_t first = 0;
    std::size_t last = length;
    if (length > longest_line_shown) {
        first = column > excerpt_width / 2 ? column - excerpt_width / 2 : 0;
        last = std::min(length, first + excerpt_width);
        first = last > excerpt_width ? std::min(first, last - excerpt_width) : 0;
    }
    std::size_t from = offset;
    for (std::size_t back = column - first; back > 0; --from) {
        if (!is_continuation_byte(text[from - 1])) {
            --back;
        }
    }
    const std::size_t to = characters_on(text, from, last - first, text.size());

    std::string out;
    out += '\n';
    out += indent;
    if (first > 0) {
        out += ellipsis;
    }
    out += shown_text(text.substr(from, to - from));
    if (last < length) {
        out += ellipsis;
    }
    out += '\n';
    out += indent;
    if (first > 0) {
        out += ' ';
    }
    for (char byte : text.substr(from, offset - from)) {
        if (byte == '\t') {
            out += '\t';
        } else if (!is_continuation_byte(byte)) {
            out += ' ';
        }
    }
    out += '^';
    return out;
}

// The note's lines for a place already located.
std::string note_at(std::string_view name, std::string_view text, std::size_t offset, const LinePlace& at,
                    std::string_view what) {
    std::string out = escaped_path(name);
    out += ':';
    out += std::to_string(at.place.line);
    out += ':';
    out += std::to_string(at.place.column);
    out += ": ";
    out += what;
    out += excerpt(text, offset, at.line_start, at.place.column - 1);
    return out;
}

// Seven items give five and "or 2 others", so the count is at least two and the plural holds; six
// are all shown, the last after "or".
std::string listed(const std::vector<std::string>& items) {
    std::string out;
    const bool cut = items.size() > handful;
    const std::size_t shown = cut ? handful - 1 : items.size();
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) {
            out += i + 1 == shown && !cut ? " or " : ", ";
        }
        out += items[i];
    }
    if (cut) {
        out += " or ";
        out += std::to_string(items.size() - shown);
        out += " others";
    }
    return out;
}

// An offset into `text` of a view of it; nothing for a view of other bytes.
std::optional<std::size_t> offset_in(std::string_view text, Text piece) {
    // std::less orders any two pointers, where a bare < on pointers into different objects has no
    // specified result. The test is by address: a copy of the text with the same bytes does not
    // match, while an empty view at the very end does.
    const std::less<const char*> before;
    if (piece.data() == nullptr || before(piece.data(), text.data()) ||
        before(text.data() + text.size(), piece.data() + piece.size())) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(piece.data() - text.data());
}

template <class R>
std::optional<FidlError::Origin> pair_origin(const FidlError& error) {
    if (const auto* pair = std::get_if<FidlError::Pair<R>>(&error.payload())) {
        return FidlError::Origin{pair->second.name, pair->first.name};
    }
    return std::nullopt;
}

// Where a model error arose: named records carry their names, which view
// the text; the builders mark the other errors they can place.
std::optional<FidlError::Origin> origin_of(const FidlError& error) {
    for (auto origin :
         {pair_origin<Interface>(error), pair_origin<Structure>(error), pair_origin<Attribute>(error),
          pair_origin<TypeDef>(error), pair_origin<Method>(error), pair_origin<Enumeration>(error),
          pair_origin<EnumValue>(error), pair_origin<TypeCollection>(error)}) {
        if (origin) {
            return origin;
        }
    }
    // The pointer is tested, not the length: a type collection without a name is marked by a view
    // of zero length that still has a place.
    if (error.origin().here.data() != nullptr) {
        return error.origin();
    }
    return std::nullopt;
}

std::string what_is_here(FidlError::Kind kind, Text here) {
    switch (kind) {
    case FidlError::Kind::IntegerConversion: return "this number cannot be converted";
    case FidlError::Kind::TypeCollectionNameMissing: return "this type collection has no name";
    default: {
        std::string what(1, '\'');
        what += here;
        what += "' defined again here";
        return what;
    }
    }
}

// Appends a further place's note lines to `details` and adds it to its
// related places, the text counted once for both.
void add_further_place(ErrorDetails& details, std::string_view name, std::string_view text,
                       std::size_t offset, std::string what) {
    offset = std::min(offset, text.size());
    const LinePlace at = locate(text, offset);
    details.note += '\n';
    details.note += note_at(name, text, offset, at, what);
    details.related.push_back({at.place.index, at.place.line, at.place.column, std::move(what)});
}

}  // namespace

TextPlace place_in(std::string_view text, std::size_t offset) { return locate(text, offset).place; }

std::string placed_note(std::string_view name, std::string_view text, std::size_t offset,
                        std::string_view what) {
    offset = std::min(offset, text.size());
    return note_at(name, text, offset, locate(text, offset), what);
}

std::vector<std::string> shown_expectations(const std::vector<parser::Expectation>& expected) {
    std::vector<std::string> shown;
    shown.reserve(expected.size());
    for (const parser::Expectation& item : expected) {
        if (!item.quoted) {
            shown.emplace_back(item.text);
        } else if (item.text == "\"") {
            shown.emplace_back("'\"'");
        } else {
            std::string& quoted = shown.emplace_back(1, '"');
            quoted += item.text;
            quoted += '"';
        }
    }
    return shown;
}

ErrorDetails unreadable_file_details(std::string filename) {
    return {escaped_path(filename) + ": this file could not be read", std::nullopt, std::move(filename), {}};
}

// The view points into `filename`, which must stay unmoved while the view is used.
std::string_view note_name(const std::optional<std::string>& filename) {
    return filename ? std::string_view(*filename) : std::string_view("<string>");
}

ErrorDetails refusal_details(std::optional<std::string> filename, std::string_view text,
                             const parser::FarthestFailure& failure) {
    std::size_t offset = std::min<std::size_t>(failure.position, text.size());
    std::vector<std::string> expected = shown_expectations(failure.expected);
    std::string what;
    std::optional<SecondLook::Further> further;
    if (std::optional<SecondLook> look = second_look(text, failure, expected)) {
        offset = std::min(look->position, text.size());
        what = std::move(look->what);
        expected = std::move(look->expected);
        further = std::move(look->further);
    }
    if (!what.empty()) {
        // The second look said it in its own words.
    } else if (failure.nested_too_deep) {
        what = "nested too deeply to be read";
    } else if (expected.empty()) {
        what = "unexpected text";
    } else {
        what = "expected " + listed(expected);
    }
    if (offset == text.size() && !failure.nested_too_deep) {
        what += " at end of text";
    }
    const LinePlace at = locate(text, offset);
    ErrorDetails details;
    details.note = note_at(note_name(filename), text, offset, at, what);
    if (further) {
        add_further_place(details, note_name(filename), text, further->position, std::move(further->what));
    }
    details.place = ErrorDetails::Place{at.place.index, at.place.line, at.place.column, std::move(expected)};
    details.filename = std::move(filename);
    return details;
}

ErrorDetails too_long_details(std::optional<std::string> filename) {
    ErrorDetails details;
    details.note = escaped_path(note_name(filename));
    details.note += filename ? ": this file" : ": this text";
    details.note +=
        " is longer than can be read (at most " + std::to_string(parser::longest_text) + " bytes)";
    details.filename = std::move(filename);
    return details;
}

std::optional<ErrorDetails> model_error_details(const FidlError& error, std::optional<std::string> filename,
                                                std::string_view text) {
    const std::optional<FidlError::Origin> origin = origin_of(error);
    if (!origin) {
        return std::nullopt;
    }
    const std::optional<std::size_t> here = offset_in(text, origin->here);
    if (!here) {
        return std::nullopt;
    }
    const std::string_view name = note_name(filename);
    ErrorDetails details;
    const LinePlace at = locate(text, *here);
    details.note = note_at(name, text, *here, at, what_is_here(error.kind(), origin->here));
    details.place = ErrorDetails::Place{at.place.index, at.place.line, at.place.column, {}};
    if (const std::optional<std::size_t> first = offset_in(text, origin->first)) {
        add_further_place(details, name, text, *first, "first defined here");
    }
    details.filename = std::move(filename);
    return details;
}

}  // namespace velmora::collect
