#include "collect/second_look.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "collect/error_notes.hpp"
#include "collect/text_tokens.hpp"

namespace velmora::collect {

namespace {

using Kind = TextToken::Kind;

// Deeper than this, the layout is not read: the grammar nests a few
// blocks deep, so only braces that are no blocks (after the failure) get
// here.
constexpr std::size_t deepest_layout = 1U << 16U;

// Longer block names are cut in the note.
constexpr std::size_t longest_name_shown = 60;

// The keywords that name the block their '{' opens.
constexpr std::array named_blocks{std::string_view("interface"), std::string_view("typeCollection"),
                                  std::string_view("method"), std::string_view("struct"),
                                  std::string_view("enumeration")};
constexpr std::array declaration_blocks{std::string_view("struct"), std::string_view("in"),
                                        std::string_view("out")};
constexpr std::array unnamed_blocks{std::string_view("version"), std::string_view("in"),
                                    std::string_view("out"), std::string_view("typeCollection")};

bool is_one_of(std::string_view word, const auto& words) {
    return std::ranges::find(words, word) != words.end();
}

struct OpenBlock {
    std::size_t open;        // the '{'
    std::size_t line_start;  // of its line
    std::size_t indent;      // of its line
    std::size_t last_end;    // the end of the last token inside it
    // What the block is: "method" and "getSpeed", "version" alone, or
    // nothing; views of the text.
    std::string_view keyword;
    std::string_view name;
    // Its members are declarations, a type and a name each.
    bool declarations = false;
};

// What the layout says against the brackets: a block whose '}' is missing,
// found at the first line that, by its indentation, stands outside it; a
// '}' that no '{' of its indentation is open for; or a ']' or ')' where the
// layout puts a block's '}'.
struct LayoutEvent {
    enum Kind : std::uint8_t { Unclosed, Extra, Mismatch };
    Kind kind;
    std::size_t at;
    OpenBlock block;
};

std::string_view word_of(std::string_view text, const TextToken* token) {
    return token != nullptr && token->kind == Kind::Word
               ? text.substr(token->begin, token->end - token->begin)
               : std::string_view();
}

void name_block(OpenBlock& block, std::string_view text, const TextToken* before, const TextToken* last) {
    const std::string_view keyword = word_of(text, before);
    const std::string_view name = word_of(text, last);
    if (!name.empty() && is_one_of(keyword, named_blocks)) {
        block.keyword = keyword;
        block.name = name;
    } else if (is_one_of(name, unnamed_blocks)) {
        block.keyword = name;
    }
    block.declarations = is_one_of(block.keyword, declaration_blocks);
}

bool blank_line(std::string_view line) {
    return std::ranges::all_of(line, [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

// Where the '}' of `block` belongs when the layout says it ends before
// `limit`: on a blank line after its last token, as a '}' deleted from its
// own line leaves one; of several, the first that holds just the block's
// indentation (what stood before the '}'), else the first. Without a blank
// line, right after the last token; and a block with content that ends on
// the line it opens on closes there too.
std::size_t closing_place(std::string_view text, const OpenBlock& block, std::size_t limit) {
    if (block.last_end > block.open + 1 &&
        text.substr(block.open, block.last_end - block.open).find('\n') == std::string_view::npos) {
        return block.last_end;
    }
    std::optional<std::size_t> first_blank;
    std::size_t line_break = text.find('\n', block.last_end);
    while (line_break != std::string_view::npos && line_break + 1 <= limit) {
        const std::size_t start = line_break + 1;
        line_break = text.find('\n', start);
        const std::size_t end = line_break == std::string_view::npos ? text.size() : line_break;
        std::string_view line = text.substr(start, end - start);
        if (!blank_line(line)) {
            break;
        }
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.size() == block.indent) {
            return start + line.size();
        }
        if (!first_blank) {
            first_blank = start + std::min(line.size(), block.indent);
        }
    }
    return first_blank.value_or(block.last_end);
}

std::string block_name(std::string_view text, const OpenBlock& block) {
    std::string name = "'{' ";
    if (!block.keyword.empty()) {
        name += "of ";
        name += block.keyword;
        name += ' ';
        if (!block.name.empty()) {
            // A name too long to read is cut (names are ASCII).
            name += block.name.substr(0, longest_name_shown);
            name += block.name.size() > longest_name_shown ? "\u2026 " : " ";
        }
    }
    name += "(line ";
    name += std::to_string(place_in(text, block.open).line);
    name += ')';
    return name;
}

// Keywords and punctuation that continue what stands before them, so that
// a person who left one out expects to hear of it where the gap is.
bool continues(std::string_view item) {
    return item == "\"{\"" || item == "\"=\"" || item == "\"[\"" || item == "\"]\"" || item == "\".\"" ||
           item == "\"is\"" || item == "a name" || item == "a type name" || item == "a number" ||
           item == "a digit" || item == "a quoted path" || item == "a space";
}

// Everything one scan of the tokens finds.
struct Findings {
    std::optional<LayoutEvent> event;
    bool several_events = false;
    std::optional<std::size_t> open_path;
    // The end of the last token wholly before the failure, and whether the
    // failure lies inside a token (a word that runs on, as in `outt`).
    std::optional<std::size_t> previous_end;
    bool inside_token = false;
    // An annotation opens the declaration that follows it: no gap after it.
    bool previous_annotation = false;
    // The first declaration whose name is on a later line than its type
    // (the end of the type), the block it is in, and whether another block
    // has one too; the innermost block open at the failure.
    std::optional<std::size_t> split_declaration;
    std::size_t split_block = 0;
    bool several_splits = false;
    std::optional<std::size_t> block_at_failure;
    // The word the failure begins or lies in, as [begin, end).
    std::optional<std::pair<std::size_t, std::size_t>> word_at_failure;
    // Nesting too deep, or a comment that never ends: no layout to go by.
    bool unreadable = false;
};

class LayoutReader {
public:
    LayoutReader(std::string_view text, std::size_t failure, Findings& findings)
        : text_(text), failure_(failure), findings_(findings) {}

    bool read(const TextToken& token) {
        const bool punctuation = token.kind == Kind::Punctuation;
        const bool close = punctuation && text_[token.begin] == '}';
        const bool open = punctuation && text_[token.begin] == '{';
        const bool wrong_close = punctuation && (text_[token.begin] == ']' || text_[token.begin] == ')') &&
                                 !follows_its_opener(token);
        // Lines that begin with other punctuation (a stray character) are
        // not read for their indentation.
        if (token.starts_line && !punctuation) {
            // A line at or left of a block's own indentation stands outside it.
            while (!blocks_.empty() && blocks_.back().line_start != token.line_start &&
                   token.indent <= blocks_.back().indent) {
                unclosed(token.begin);
            }
        }
        if (token.kind == Kind::Annotation) {
            touch(token);  // an annotation names no block
            return true;
        }
        if (!open && !close && !wrong_close) {
            follow_declaration(token);
        } else {
            declaration_ = Declaration::none;
        }
        if (open) {
            touch(token);
            if (blocks_.size() == deepest_layout) {
                findings_.unreadable = true;
                return false;
            }
            OpenBlock& block = blocks_.emplace_back(OpenBlock{
                token.begin, token.line_start, token.indent, token.end, {}, {}});
            name_block(block, text_, seen_ > 1 ? &before_previous_ : nullptr,
                       seen_ > 0 ? &previous_ : nullptr);
        } else if (close) {
            closing(token);
        } else if (wrong_close) {
            wrong_closing(token);
        } else {
            touch(token);
        }
        closed_on_line_ = close ? token.line_start : no_line;
        before_previous_ = previous_;
        previous_ = token;
        ++seen_;
        return true;
    }

    // The '{' of the innermost open block, or nothing.
    std::optional<std::size_t> innermost() const {
        return blocks_.empty() ? std::nullopt : std::optional<std::size_t>(blocks_.back().open);
    }

    // At the end of the text every block still open lacks its '}'.
    void end_of_text() {
        while (!blocks_.empty()) {
            unclosed(text_.size());
        }
    }

private:
    void touch(const TextToken& token) {
        if (!blocks_.empty()) {
            blocks_.back().last_end = token.end;
        }
    }

    void event(LayoutEvent found) {
        if (findings_.event) {
            findings_.several_events = true;
        } else {
            findings_.event = std::move(found);
        }
    }

    void unclosed(std::size_t at) {
        OpenBlock block = std::move(blocks_.back());
        blocks_.pop_back();
        if (!blocks_.empty()) {
            blocks_.back().last_end = std::max(blocks_.back().last_end, block.last_end);
        }
        event({LayoutEvent::Unclosed, at, std::move(block)});
    }

    // Pairs the types and names of a block of declarations as the parser
    // does, which pairs across line ends: one a line, as people write them,
    // a type whose name is on a later line lost its own name (or is a
    // word too many).
    void follow_declaration(const TextToken& token) {
        if (blocks_.empty() || !blocks_.back().declarations) {
            return;
        }
        const bool word = token.kind == Kind::Word;
        const char byte = text_[token.begin];
        const bool punctuation = token.kind == Kind::Punctuation;
        switch (declaration_) {
        case Declaration::none:
            if (word) {
                declaration_ = Declaration::type;
                type_end_ = token.end;
                type_line_ = token.line_start;
            }
            return;
        case Declaration::type:
            if (word) {
                if (token.line_start != type_line_ && token.end <= failure_) {
                    split(type_end_);
                }
                declaration_ = Declaration::none;
            } else if (punctuation && byte == '.') {
                declaration_ = Declaration::dotted;
            } else if (punctuation && byte == '[') {
                declaration_ = Declaration::array;
            } else {
                declaration_ = Declaration::none;
            }
            return;
        case Declaration::dotted:
        case Declaration::array:
            if ((declaration_ == Declaration::dotted && word) ||
                (declaration_ == Declaration::array && punctuation && byte == ']')) {
                declaration_ = Declaration::type;
                type_end_ = token.end;
            } else {
                declaration_ = Declaration::none;
            }
            return;
        }
    }

    void split(std::size_t at) {
        const std::size_t block = blocks_.back().open;
        if (!findings_.split_declaration) {
            findings_.split_declaration = at;
            findings_.split_block = block;
        } else if (findings_.split_block != block) {
            findings_.several_splits = true;
        }
    }

    bool follows_its_opener(const TextToken& token) const {
        return seen_ > 0 && previous_.kind == Kind::Punctuation &&
               text_[previous_.begin] == (text_[token.begin] == ']' ? '[' : '(');
    }

    // A ']' or ')' that the layout reads as the '}' of the open block.
    void wrong_closing(const TextToken& token) {
        if (blocks_.empty()) {
            touch(token);
            return;
        }
        const OpenBlock& top = blocks_.back();
        if (token.starts_line && top.line_start != token.line_start && top.indent != token.indent) {
            touch(token);
            return;
        }
        OpenBlock block = std::move(blocks_.back());
        blocks_.pop_back();
        touch(token);
        event({LayoutEvent::Mismatch, token.begin, std::move(block)});
    }

    void closing(const TextToken& token) {
        if (token.starts_line) {
            while (!blocks_.empty() && blocks_.back().line_start != token.line_start &&
                   blocks_.back().indent > token.indent) {
                unclosed(token.begin);
            }
        }
        if (blocks_.empty()) {
            event({LayoutEvent::Extra, token.begin, {}});
            return;
        }
        const OpenBlock& top = blocks_.back();
        // A '}' after one that closed a block of its line's indentation
        // closes an outer block, which stands further left.
        const bool after_close = !token.starts_line && closed_on_line_ == token.line_start;
        const bool fits = top.line_start == token.line_start ||
                          (token.starts_line || after_close ? top.indent == token.indent : true);
        if (!fits) {
            event({LayoutEvent::Extra, token.begin, {}});
            return;
        }
        blocks_.pop_back();
        touch(token);
    }

    std::string_view text_;
    std::size_t failure_;
    Findings& findings_;
    std::vector<OpenBlock> blocks_;
    // Where the declaration being read stands: nothing read, a type read
    // (ending at `type_end_`, on the line at `type_line_`), after a '.' or a
    // '[' of the type.
    enum class Declaration : std::uint8_t { none, type, dotted, array };
    Declaration declaration_ = Declaration::none;
    std::size_t type_end_ = 0;
    std::size_t type_line_ = 0;
    static constexpr std::size_t no_line = std::string_view::npos;
    // The start of the line whose last token was a '}'.
    std::size_t closed_on_line_ = no_line;
    // The two tokens before this one, which name the block a '{' opens.
    TextToken previous_{};
    TextToken before_previous_{};
    std::size_t seen_ = 0;
};

// The layout is read as a person reads it, and may be wrong where a text
// is laid out unusually; but such a text disagrees with its brackets in
// several places, where one typo makes one disagreement. Its word counts
// only when it is the only one and the parser ran into trouble after it:
// a block left open is misread from its end on, a '}' too many ends its
// block early, and a wrong bracket stops the parser at once.
bool supported(const LayoutEvent& event, std::size_t failure) {
    return event.kind == LayoutEvent::Mismatch ? event.at == failure : event.at <= failure;
}

// How far past the failure the layout is read, for a second disagreement
// that shows an unusual layout: as far again as the text before the failure
// and this much more, so that the scan costs a small multiple of the parse
// that refused the text, however early it stopped.
constexpr std::size_t lookahead = 1U << 16U;
constexpr std::size_t no_block = std::string_view::npos;

Findings scan(std::string_view text, std::size_t failure) {
    Findings findings;
    LayoutReader layout(text, failure, findings);
    const std::size_t limit = std::min(text.size(), failure + std::max(failure, lookahead));
    TextTokens tokens(text.substr(0, limit));
    TextToken token{};
    while (tokens.next(token)) {
        if (token.begin >= failure && !findings.block_at_failure) {
            findings.block_at_failure = layout.innermost().value_or(no_block);
        }
        if (token.begin <= failure) {
            if (token.end <= failure) {
                findings.previous_end = token.end;
                findings.previous_annotation = token.kind == Kind::Annotation;
            } else if (token.begin < failure) {
                findings.inside_token = true;
            }
            if (token.kind == Kind::Word && token.end > failure) {
                findings.word_at_failure = std::pair(token.begin, token.end);
            }
            if (token.kind == Kind::OpenPath && !findings.open_path) {
                findings.open_path = token.begin;
            }
        }
        if (!layout.read(token)) {
            return findings;
        }
    }
    if (!findings.block_at_failure) {
        findings.block_at_failure = layout.innermost().value_or(no_block);
    }
    if (limit < text.size()) {
        return findings;
    }
    // Past an unclosed comment nothing is known of the layout.
    findings.unreadable = tokens.unclosed_comment();
    layout.end_of_text();
    return findings;
}

bool ends_near(std::string_view text, std::size_t quote, std::size_t failure) {
    const std::size_t end = text.find('"', quote + 1);
    return end == std::string_view::npos || end >= failure ||
           text.substr(end, failure - end).find('\n') == std::string_view::npos;
}

// Words longer than this are no misspelt keyword.
constexpr std::size_t longest_misspelling = 32;

// The edits between `a` and `b` (a character left out, added, replaced or
// two swapped), counted up to `most` + 1.
std::size_t edits_between(std::string_view a, std::string_view b, std::size_t most) {
    if (a.size() > b.size() + most || b.size() > a.size() + most) {
        return most + 1;
    }
    // Three rows of the usual table; both words are short.
    std::array<std::array<std::size_t, longest_misspelling + 1>, 3> rows{};
    for (std::size_t j = 0; j <= b.size(); ++j) {
        rows[0][j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        auto& row = rows[i % 3];
        const auto& above = rows[(i - 1) % 3];
        const auto& two_above = rows[(i + 1) % 3];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t replaced = above[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({above[j] + 1, row[j - 1] + 1, replaced});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                row[j] = std::min(row[j], two_above[j - 2] + 1);
            }
        }
    }
    return std::min(rows[a.size() % 3][b.size()], most + 1);
}

// The keyword among the expected items that `word` is most likely a
// misspelling of: one edit away (two for keywords longer than five
// letters), and nearer than any other.
std::optional<std::string_view> meant_keyword(std::string_view word,
                                              const std::vector<std::string>& expected) {
    if (word.size() < 3 || word.size() > longest_misspelling) {
        return std::nullopt;
    }
    std::optional<std::string_view> best;
    std::size_t best_edits = 3;
    bool tie = false;
    for (const std::string& item : expected) {
        // Keywords are shown between double quotes.
        if (item.size() < 3 || item.front() != '"' || item.back() != '"') {
            continue;
        }
        const std::string_view keyword = std::string_view(item).substr(1, item.size() - 2);
        if (keyword.size() > longest_misspelling || !std::ranges::all_of(keyword, [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            })) {
            continue;
        }
        const std::size_t most = keyword.size() > 5 ? 2 : 1;
        const std::size_t edits = edits_between(word, keyword, most);
        if (edits == 0) {
            return std::nullopt;  // the keyword itself: something else is wrong
        }
        if (edits > most) {
            continue;
        }
        if (edits < best_edits) {
            best = keyword;
            best_edits = edits;
            tie = false;
        } else if (edits == best_edits) {
            tie = true;
        }
    }
    return tie ? std::nullopt : best;
}

std::string did_you_mean(std::string_view word, std::string_view keyword) {
    std::string what = "'";
    what += word;
    what += "' is not a keyword; did you mean '";
    what += keyword;
    what += "'?";
    return what;
}

// A keyword misspelt (`methd`), or run into a longer word (`packagee`,
// where the parser read "package" and then wanted a space).
std::optional<SecondLook> misspelt_keyword(std::string_view text, std::size_t position,
                                           const Findings& findings,
                                           const std::vector<std::string>& expected) {
    if (!findings.word_at_failure) {
        return std::nullopt;
    }
    const auto [begin, end] = *findings.word_at_failure;
    const std::string_view word = text.substr(begin, end - begin);
    if (begin == position) {
        if (std::optional<std::string_view> keyword = meant_keyword(word, expected)) {
            return SecondLook{position, did_you_mean(word, *keyword), expected, std::nullopt};
        }
        return std::nullopt;
    }
    // Inside the word: what the parser read of it was a keyword only when
    // a space was all it wanted next.
    if (expected.size() == 1 && expected.front() == "a space") {
        // Appended piece by piece: g++ 12 warns falsely of overlapping
        // copies in a chain of string additions.
        const std::string_view keyword = text.substr(begin, position - begin);
        std::string what = "'";
        what += word;
        what += "' is not a keyword; '";
        what += keyword;
        what += "' must be followed by a space";
        std::string shown = "\"";
        shown += keyword;
        shown += '"';
        return SecondLook{begin, std::move(what), {std::move(shown)}, std::nullopt};
    }
    return std::nullopt;
}

std::optional<SecondLook> judge(std::string_view text, std::size_t position, const Findings& findings,
                                const std::vector<std::string>& expected) {
    // A path whose closing quote is missing runs on to the next quote, and
    // the failure lands on that quote's line: the mistake is at the opening.
    // (A path may span lines; when the parser got past the line it ended on,
    // it was meant so.)
    if (findings.open_path && *findings.open_path < position &&
        ends_near(text, *findings.open_path, position)) {
        return SecondLook{*findings.open_path, "this path has no closing '\"'", {"'\"'"}, std::nullopt};
    }
    if (findings.event && !findings.several_events && supported(*findings.event, position)) {
        const LayoutEvent& event = *findings.event;
        const std::string name = block_name(text, event.block);
        switch (event.kind) {
        case LayoutEvent::Unclosed:
            return SecondLook{closing_place(text, event.block, event.at),
                              name + " is never closed",
                              {"\"}\""},
                              SecondLook::Further{event.block.open, name + " opens here"}};
        case LayoutEvent::Extra:
            return SecondLook{event.at, "'}' too many: no '{' of this indentation is open", {}, std::nullopt};
        case LayoutEvent::Mismatch:
            // The parser stops at a wrong bracket itself: its note stands.
            return std::nullopt;
        }
    }
    // A declaration split over lines, in the block the parser failed in:
    // its type is where the name went missing.
    if (findings.split_declaration && !findings.several_splits &&
        findings.block_at_failure == findings.split_block) {
        return SecondLook{*findings.split_declaration, {}, {"a name"}, std::nullopt};
    }
    // Something left out before a line break is missed where the gap is,
    // not on the next line.
    if (findings.previous_end && !findings.inside_token && !findings.previous_annotation &&
        !expected.empty() && std::ranges::all_of(expected, continues) &&
        text.substr(*findings.previous_end, position - *findings.previous_end).find('\n') !=
            std::string_view::npos) {
        return SecondLook{*findings.previous_end, {}, expected, std::nullopt};
    }
    return std::nullopt;
}

}  // namespace

std::optional<SecondLook> second_look(std::string_view text, const parser::FarthestFailure& failure,
                                      const std::vector<std::string>& expected) {
    if (failure.nested_too_deep) {
        return std::nullopt;
    }
    const std::size_t position = std::min<std::size_t>(failure.position, text.size());
    const Findings findings = scan(text, position);
    if (findings.unreadable) {
        return std::nullopt;
    }
    std::optional<SecondLook> look = judge(text, position, findings, expected);
    if (!look || look->position == position) {
        // Nothing found elsewhere, or the farthest failure's own place:
        // that note stands, unless a keyword is misspelt there.
        return misspelt_keyword(text, position, findings, expected);
    }
    return look;
}

}  // namespace velmora::collect
