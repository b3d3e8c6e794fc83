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

parser::Parsed parse_into(std::string_view text, std::string& line, bool shortcuts) {
    return parser::parse_with_cutoff(text, parser::FailureSink{keep_line, &line}, parser::ParseOptions{shortcuts});
}

void dump_model(const collect::FidlFile& model) {
    if (model.package) consume(collect::dump(*model.package));
    for (const auto& interface : model.interfaces) consume(collect::dump(interface));
    for (const auto& collection : model.type_collections) consume(collect::dump(collection));
}

std::optional<std::string> road(std::string_view text) {
    std::string fast_line;
    std::string exact_line;
    parser::Parsed fast = parse_into(text, fast_line, true);
    parser::Parsed exact = parse_into(text, exact_line, false);
    // Where the native stack runs low depends on frame sizes, which differ
    // between the modes: such a stop is an outcome of its own. The depth
    // bound counts the same invocations in both, so it must cut alike.
    const bool stack_cut = fast.cutoff == parser::Cutoff::stack_limit || exact.cutoff == parser::Cutoff::stack_limit;
    if (!stack_cut && (fast.cutoff != exact.cutoff || fast.tree.has_value() != exact.tree.has_value() ||
                       fast_line != exact_line))
        return "the shortcuts changed the outcome: " + fast_line + " / " + exact_line;
    std::optional<parser::Publisher>& tree = fast.tree;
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
