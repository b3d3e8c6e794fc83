// libFuzzer entry: one input is one .fidl text, taken down the whole native
// road the Python module uses: parse, build the model, dump every record or
// the error's message, then convert to the view records and dump those.
//
// Anything the road does with hostile text must end in a model or an error;
// a fault (broken invariant), a sanitizer report or a difference between the
// parser's fast and exact modes is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "collect/dump.hpp"
#include "collect/fidl_file.hpp"
#include "common/fault.hpp"
#include "common/utf8.hpp"
#include "parser/parse.hpp"
#include "python/convert.hpp"
#include "python/views.hpp"

namespace {

using namespace velmora;

void keep_line(void* context, std::string_view line) { static_cast<std::string*>(context)->assign(line); }

// Keeps the optimizer from dropping work whose result nobody reads.
std::size_t sink_size = 0;
void consume(const std::string& text) { sink_size += text.size(); }

[[noreturn]] void finding(const char* what, const std::string& detail) {
    std::fprintf(stderr, "finding: %s\n%s\n", what, detail.c_str());
    std::abort();
}

std::optional<parser::Publisher> parse_into(std::string_view text, std::string& line, bool shortcuts) {
    return parser::parse(text, parser::FailureSink{keep_line, &line}, parser::ParseOptions{shortcuts});
}

void dump_model(const collect::FidlFile& model) {
    if (model.package) consume(collect::dump(*model.package));
    for (const auto& interface : model.interfaces) consume(collect::dump(interface));
    for (const auto& collection : model.type_collections) consume(collect::dump(collection));
}

void run_road(std::string_view text) {
    std::string fast_line;
    std::string exact_line;
    std::optional<parser::Publisher> tree = parse_into(text, fast_line, true);
    std::optional<parser::Publisher> exact = parse_into(text, exact_line, false);
    if (tree.has_value() != exact.has_value() || fast_line != exact_line)
        finding("the shortcuts changed the outcome", fast_line + " / " + exact_line);
    if (!tree) {
        consume(collect::FidlError::source_parse_failed(std::string(text)).message());
        return;
    }
    auto model = collect::build_fidl_file(std::string(text), *tree);
    if (!model) {
        consume(model.error().message());
        return;
    }
    dump_model(*model);
    python::view::FidlFile viewed = python::convert_file(std::move(*model), std::string("fuzz.fidl"));
    consume(collect::dump(viewed));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The Python roads hand the parser valid UTF-8 only: str arguments are
    // encoded by Python, and files are checked before parsing.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!is_valid_utf8(text)) return -1;
    try {
        run_road(text);
    } catch (const Fault& fault) {
        finding("fault", std::string(fault.what()) + " at " + fault.where().file_name() + ":" +
                             std::to_string(fault.where().line()));
    }
    return 0;
}
