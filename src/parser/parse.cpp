#include "parser/parse.hpp"

#include <cstdio>
#include <limits>
#include <string>

#include "parser/predict.hpp"
#include "parser/rules.hpp"
#include "parser/var_name.hpp"

namespace velmora::parser {

namespace {
void refuse(FailureSink sink, bool result, Pos end) {
    std::string line = "Failed with : (";
    line += result ? "true" : "false";
    line += ", ";
    line += std::to_string(end);
    line += ")\n";
    sink.write(sink.context, line);
}
}  // namespace

void write_line_to_stdout(void*, std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

std::optional<Publisher> parse(std::string_view text, FailureSink sink, ParseOptions options) {
    // Positions are 32 bits: a text of 2^32 bytes or more is refused before
    // any matching, as "Failed with : (false, 0)", the line of a text that
    // holds no package declaration.
    if (text.size() > std::numeric_limits<Pos>::max()) {
        refuse(sink, false, 0);
        return std::nullopt;
    }
    Source source(text);
    if (options.predict) {
        if (std::optional<Publisher> predicted = predict(source)) {
            return predicted;
        }
    }
    std::optional<Publisher> tree;
    Match outcome{false, 0};
    bool stopped = false;
    bool out_of_nodes = false;
    {
        Context context(source, options.shortcuts ? &rule_start_sets() : nullptr);
        outcome = invoke_rule(Rules::Grammar, context, 0, source, 0, rule_body(Rules::Grammar));
        stopped = context.stopped;
        out_of_nodes = context.out_of_nodes;
        if (outcome.matched && outcome.end == source.length() && !stopped) {
            // The memo goes before pruning, which needs no more than the store.
            context.cache.release();
            tree = prune(context.store);
            out_of_nodes = !tree.has_value();
        }
    }
    // A parse that needed 2^32 nodes or more (raw or pruned) cannot be
    // numbered; it is refused as "Failed with : (false, 0)" too.
    if (out_of_nodes) {
        refuse(sink, false, 0);
        return std::nullopt;
    }
    // A parse stopped at the depth bound reports where the Grammar match
    // ended once every invocation from the cut on had failed: the start of
    // the declaration holding the too deep nesting.
    if (!tree) {
        refuse(sink, outcome.matched, outcome.end);
    }
    return tree;
}

}  // namespace velmora::parser
