#include "python/roads.hpp"

#include <utility>

#include "collect/fidl_file.hpp"
#include "common/utf8.hpp"
#include "parser/parse.hpp"
#include "python/binding/errors.hpp"
#include "python/read_file.hpp"

namespace velmora::python {

namespace {

using collect::FidlError;
using collect::IoError;

// The parser's report of a refused text goes through sys.stdout, so that it
// stays in order with what the program printed before.
void print_through_python(void*, std::string_view line) { binding::write_to_python_stream("stdout", line); }

std::optional<parser::Publisher> parse_text(std::string_view text) {
    return parser::parse(text, parser::FailureSink{print_through_python, nullptr});
}

}  // namespace

collect::Result<view::FidlFile> load_fidl_file(std::string_view open_path, std::string display_path) {
    auto content = read_whole_file(open_path);
    if (!content) return std::unexpected(FidlError::file_read_failed(std::move(content.error())));
    if (!is_valid_utf8(*content)) return std::unexpected(FidlError::file_read_failed(IoError::invalid_utf8()));
    // The model's texts view the content, so the model keeps it.
    auto text = std::make_shared<const std::string>(std::move(*content));
    std::optional<parser::Publisher> tree = parse_text(*text);
    if (!tree) return std::unexpected(FidlError::file_parse_failed(std::move(display_path)));
    auto model = collect::build_fidl_records(*text, *tree, text);
    if (!model) return std::unexpected(std::move(model.error()));
    return view::view_of(std::move(*model), std::move(display_path));
}

collect::Result<view::FidlFile> load_fidl_text(std::string_view text, collect::TextOwner owner) {
    std::optional<parser::Publisher> tree = parse_text(text);
    if (!tree) return std::unexpected(FidlError::source_parse_failed(std::string(text)));
    auto model = collect::build_fidl_records(text, *tree, std::move(owner));
    if (!model) return std::unexpected(std::move(model.error()));
    return view::view_of(std::move(*model));
}

}  // namespace velmora::python
