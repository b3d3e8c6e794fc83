#include "fidl_road.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "collect/dump.hpp"
#include "collect/error_notes.hpp"
#include "collect/fidl_file.hpp"
#include "collect/unicode_tables.hpp"
#include "common/fault.hpp"
#include "common/utf8.hpp"
#include "parser/farthest_failure.hpp"
#include "parser/parse.hpp"
#include "parser/predict.hpp"
#include "python/views.hpp"

namespace velmora::fuzz {

namespace {

void keep_line(void* context, std::string_view line) { static_cast<std::string*>(context)->assign(line); }

// Keeps the optimizer from dropping work whose result nobody reads.
volatile std::size_t output_size = 0;
void consume(const std::string& text) { output_size = output_size + text.size(); }

// What is wrong with a refusal's note, if anything: a character a terminal
// could act on (line feeds between its lines and tabs aside), or a caret
// that does not stand under the column the note names.
std::optional<std::string> note_fault(const collect::ErrorDetails& details) {
    const std::string& note = details.note;
    for (std::size_t at = 0; at < note.size();) {
        const Utf8Step step = utf8_step(note, at);
        if (!step.valid || (step.code_point != U'\n' && step.code_point != U'\t' &&
                            collect::is_control_or_format(step.code_point))) {
            return "the note shows a control or format character: " + note;
        }
        at += step.length;
    }
    // The first place's block: its place, the line shown and the caret; a
    // further place of the second look may follow.
    const std::size_t shown_line = note.find('\n');
    const std::size_t caret_line =
        shown_line == std::string::npos ? shown_line : note.find('\n', shown_line + 1);
    if (caret_line == std::string::npos || note.compare(shown_line + 1, 4, "    ") != 0 ||
        note.compare(shown_line + 1, 7, "    \u2026") == 0) {
        return std::nullopt;  // no line shown, or a window whose first column the note does not give
    }
    const std::size_t caret_end = std::min(note.find('\n', caret_line + 1), note.size());
    // Four blanks, then a blank or a tab for each character before the column.
    if (caret_end - caret_line - 1 != 4 + details.place->column) {
        return "the caret does not stand under the column: " + note;
    }
    return std::nullopt;
}

// The exact engine alone, with or without its first-byte shortcuts.
parser::Parsed parse_exactly(std::string_view text, std::string& line, bool shortcuts) {
    return parser::parse_with_cutoff(text, parser::FailureSink{keep_line, &line},
                                     parser::ParseOptions{.shortcuts = shortcuts, .predict = false});
}

// Same nodes (rule, span) in the same places.
bool same_tree(const parser::Publisher& a, const parser::Publisher& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (parser::NodeIndex i = 0; i < a.size(); ++i) {
        parser::Node x = a.get_node(i);
        parser::Node y = b.get_node(i);
        if (x.rule != y.rule || x.start != y.start || x.end != y.end) {
            return false;
        }
        auto xs = a.children(i);
        auto ys = b.children(i);
        auto x_at = xs.begin();
        auto y_at = ys.begin();
        for (; x_at != xs.end() && y_at != ys.end(); ++x_at, ++y_at) {
            if (*x_at != *y_at) {
                return false;
            }
        }
        if (x_at != xs.end() || y_at != ys.end()) {
            return false;
        }
    }
    return true;
}

void dump_model(const collect::FidlFile& model) {
    if (model.package) {
        consume(collect::dump(*model.package));
    }
    for (const auto& interface : model.interfaces) {
        consume(collect::dump(interface));
    }
    for (const auto& collection : model.type_collections) {
        consume(collect::dump(collection));
    }
}

// What the module's road gives, each part of the file built as soon as it
// is read: the objects' dump, the error message or the refusal line.
std::string read_while_parsing(std::string_view text) {
    std::string line;
    auto read = collect::read_fidl_records(text, parser::FailureSink{keep_line, &line});
    if (!read) {
        return "refused: " + line;
    }
    if (!*read) {
        return "error: " + read->error().message();
    }
    return python::view::dump(python::view::view_of(std::move(**read), std::string("fuzz.fidl")));
}

std::optional<std::string> road(std::string_view text) {
    std::string fast_line;
    std::string exact_line;
    parser::Parsed fast = parse_exactly(text, fast_line, true);
    parser::Parsed exact = parse_exactly(text, exact_line, false);
    // Where the native stack runs low depends on frame sizes, which differ
    // between the modes: such a stop is an outcome of its own. The depth
    // bound counts the same invocations in both, so it must cut alike.
    const bool stack_cut =
        fast.cutoff == parser::Cutoff::stack_limit || exact.cutoff == parser::Cutoff::stack_limit;
    if (!stack_cut && (fast.cutoff != exact.cutoff || fast.tree.has_value() != exact.tree.has_value() ||
                       fast_line != exact_line)) {
        return "the shortcuts changed the outcome: " + fast_line + " / " + exact_line;
    }
    std::optional<parser::Publisher>& tree = fast.tree;
    if (tree && exact.tree && !same_tree(*tree, *exact.tree)) {
        return "the shortcuts changed the tree";
    }
    // The predictive path either gives up or gives the exact engine's tree;
    // what it accepts is what the module builds from. A text the exact
    // engine cut at the stack's limit may still be read by it.
    parser::Source source(text);
    if (std::optional<parser::Publisher> predicted = parser::predict(source)) {
        if (!tree && !stack_cut) {
            return "the predictive path accepted a refused text: " + exact_line;
        }
        if (tree && !same_tree(*predicted, *tree)) {
            return "the predictive path changed the tree";
        }
        tree = std::move(predicted);
    }
    // The module builds each part as it is read: that must give what the
    // whole tree gives (a stop at the stack's limit aside).
    const std::string read = stack_cut ? std::string() : read_while_parsing(text);
    const auto differs = [&](const std::string& whole) { return !stack_cut && read != whole; };
    if (!tree) {
        if (differs("refused: " + fast_line)) {
            return "reading part by part changed the refusal: " + read;
        }
        consume(collect::FidlError::source_parse_failed(std::string(text)).message());
        // The second, recording run of a refused text refuses it too, unless
        // a limit alone refused it the first time.
        std::optional<parser::FarthestFailure> failure = parser::find_farthest_failure(text, fast);
        if (failure) {
            const collect::ErrorDetails details = collect::refusal_details(std::nullopt, text, *failure);
            if (std::optional<std::string> fault = note_fault(details)) {
                return fault;
            }
            consume(details.note);
            // The attributes describe the first place the note shows.
            if (!details.place ||
                !details.note.starts_with("<string>:" + std::to_string(details.place->line) + ":" +
                                          std::to_string(details.place->column) + ": ")) {
                return "the note's first place is not the refusal's place: " + details.note.substr(0, 200);
            }
        } else if (fast.cutoff == parser::Cutoff::none) {
            return "the recording run accepted a refused text: " + fast_line;
        }
        return std::nullopt;
    }
    auto model = collect::build_fidl_file(std::string(text), *tree);
    if (!model) {
        const std::string message = model.error().message();
        consume(message);
        if (differs("error: " + message)) {
            return "reading part by part changed the error: " + read;
        }
        return std::nullopt;
    }
    dump_model(*model);
    python::view::FidlFile viewed = python::view::view_of(std::move(*model), std::string("fuzz.fidl"));
    const std::string objects = python::view::dump(viewed);
    consume(objects);
    if (differs(objects)) {
        return "reading part by part changed the objects: " + read;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> run_road(std::string_view text) {
    try {
        return road(text);
    } catch (const Fault& fault) {
        return std::string("fault: ") + fault.what() + " at " + fault.where().file_name() + ":" +
               std::to_string(fault.where().line());
    }
}

}  // namespace velmora::fuzz
