#include "fidl_road.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "collect/dump.hpp"
#include "collect/fidl_file.hpp"
#include "common/fault.hpp"
#include "parser/parse.hpp"
#include "python/views.hpp"

namespace velmora::fuzz {

namespace {

void keep_line(void* context, std::string_view line) { static_cast<std::string*>(context)->assign(line); }

// Keeps the optimizer from dropping work whose result nobody reads.
volatile std::size_t output_size = 0;
void consume(const std::string& text) { output_size = output_size + text.size(); }

std::optional<parser::Publisher> parse_into(std::string_view text, std::string& line, bool shortcuts) {
    return parser::parse(text, parser::FailureSink{keep_line, &line}, parser::ParseOptions{shortcuts});
}

void dump_model(const collect::FidlFile& model) {
    if (model.package) consume(collect::dump(*model.package));
    for (const auto& interface : model.interfaces) consume(collect::dump(interface));
    for (const auto& collection : model.type_collections) consume(collect::dump(collection));
}

std::optional<std::string> road(std::string_view text) {
    std::string fast_line;
    std::string exact_line;
    std::optional<parser::Publisher> tree = parse_into(text, fast_line, true);
    std::optional<parser::Publisher> exact = parse_into(text, exact_line, false);
    if (tree.has_value() != exact.has_value() || fast_line != exact_line)
        return "the shortcuts changed the outcome: " + fast_line + " / " + exact_line;
    if (!tree) {
        consume(collect::FidlError::source_parse_failed(std::string(text)).message());
        return std::nullopt;
    }
    auto model = collect::build_fidl_file(std::string(text), *tree);
    if (!model) {
        consume(model.error().message());
        return std::nullopt;
    }
    dump_model(*model);
    python::view::FidlFile viewed = python::view::view_of(std::move(*model), std::string("fuzz.fidl"));
    consume(python::view::dump(viewed));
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
