#include "collect/error_notes.hpp"

#include <algorithm>
#include <functional>

#include "common/utf8.hpp"

namespace velmora::collect {

namespace {

constexpr std::string_view indent = "    ";
constexpr std::string_view ellipsis = "\u2026";
constexpr std::string_view replacement = "\uFFFD";
// More expected items than this are cut to one fewer and a count.
constexpr std::size_t handful = 6;

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U; }

// Characters as Python counts them in the str of well-formed UTF-8: every
// byte but the continuation bytes begins one.
std::size_t count_characters(std::string_view bytes) {
    return static_cast<std::size_t>(std::ranges::count_if(bytes, std::not_fn(is_continuation)));
}

// The byte offset of character `index` of `bytes`, or its size.
std::size_t offset_of_character(std::string_view bytes, std::size_t index) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (!is_continuation(bytes[at])) {
            if (index == 0) {
                return at;
            }
            --index;
        }
    }
    return bytes.size();
}

// The bytes shown as text: invalid UTF-8 and control characters (which a
// terminal could act on) become U+FFFD, each one character, so the caret
// stays under its column; tabs stay, and the caret line repeats them.
std::string shown_text(std::string_view bytes) {
    const std::string decoded = lossy_utf8(bytes);
    std::string out;
    for (char c : decoded) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20U && byte != '\t') || byte == 0x7FU) {
            out += replacement;
        } else {
            out += c;
        }
    }
    return out;
}

// The line around `offset`, cut to a window around it when long, and the
// caret under it.
std::string excerpt(std::string_view text, std::size_t offset) {
    const std::size_t line_start = offset == 0 ? 0 : text.rfind('\n', offset - 1) + 1;
    std::size_t line_end = text.find('\n', offset);
    if (line_end == std::string_view::npos) {
        line_end = text.size();
    }
    std::string_view line = text.substr(line_start, line_end - line_start);
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    if (line.empty()) {
        return {};
    }
    const std::size_t caret = count_characters(text.substr(line_start, offset - line_start));
    const std::size_t length = count_characters(line);
    std::size_t first = 0;
    std::size_t last = length;
    if (length > longest_line_shown) {
        first = caret > excerpt_width / 2 ? caret - excerpt_width / 2 : 0;
        last = std::min(length, first + excerpt_width);
        first = last > excerpt_width ? std::min(first, last - excerpt_width) : 0;
    }
    const std::size_t from = offset_of_character(line, first);
    const std::size_t to = offset_of_character(line, last);
    const std::string_view before_caret = line.substr(from, offset_of_character(line, caret) - from);

    std::string out;
    out += '\n';
    out += indent;
    if (first > 0) {
        out += ellipsis;
    }
    out += shown_text(line.substr(from, to - from));
    if (last < length) {
        out += ellipsis;
    }
    out += '\n';
    out += indent;
    if (first > 0) {
        out += ' ';
    }
    for (char byte : before_caret) {
        if (byte == '\t') {
            out += '\t';
        } else if (!is_continuation(byte)) {
            out += ' ';
        }
    }
    out += '^';
    return out;
}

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

}  // namespace

TextPlace place_in(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    const std::string_view before = text.substr(0, offset);
    const std::size_t line_break = before.rfind('\n');
    const std::size_t line_start = line_break == std::string_view::npos ? 0 : line_break + 1;
    return {count_characters(before), static_cast<std::size_t>(std::ranges::count(before, '\n')) + 1,
            count_characters(before.substr(line_start)) + 1};
}

std::string placed_note(std::string_view name, std::string_view text, std::size_t offset,
                        std::string_view what) {
    offset = std::min(offset, text.size());
    const TextPlace place = place_in(text, offset);
    std::string out;
    out += name;
    out += ':';
    out += std::to_string(place.line);
    out += ':';
    out += std::to_string(place.column);
    out += ": ";
    out += what;
    out += excerpt(text, offset);
    return out;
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

std::string_view note_name(const std::optional<std::string>& filename) {
    return filename ? std::string_view(*filename) : std::string_view("<string>");
}

ErrorDetails refusal_details(std::optional<std::string> filename, std::string_view text,
                             const parser::FarthestFailure& failure) {
    const std::size_t offset = std::min<std::size_t>(failure.position, text.size());
    std::vector<std::string> expected = shown_expectations(failure.expected);
    std::string what;
    if (failure.nested_too_deep) {
        what = "nested too deeply to be read";
    } else if (expected.empty()) {
        what = "unexpected text";
    } else {
        what = "expected " + listed(expected);
    }
    if (offset == text.size() && !failure.nested_too_deep) {
        what += " at end of text";
    }
    const TextPlace place = place_in(text, offset);
    ErrorDetails details;
    details.note = placed_note(note_name(filename), text, offset, what);
    details.place = ErrorDetails::Place{place.index, place.line, place.column, std::move(expected)};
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
    details.note = placed_note(name, text, *here, what_is_here(error.kind(), origin->here));
    const TextPlace place = place_in(text, *here);
    details.place = ErrorDetails::Place{place.index, place.line, place.column, {}};
    if (const std::optional<std::size_t> first = offset_in(text, origin->first)) {
        constexpr std::string_view first_what = "first defined here";
        details.note += '\n';
        details.note += placed_note(name, text, *first, first_what);
        const TextPlace first_place = place_in(text, *first);
        details.related.push_back({first_place.index, first_place.line, first_place.column,
                                   std::string(first_what)});
    }
    details.filename = std::move(filename);
    return details;
}

}  // namespace velmora::collect
