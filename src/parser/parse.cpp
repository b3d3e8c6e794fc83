#include "parser/parse.hpp"

#include <cstdio>
#include <limits>
#include <string>

#include "common/memory_shortage.hpp"
#include "parser/predict.hpp"
#include "parser/prune.hpp"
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

// Refuses at once a text whose parse certainly cannot get the memory it
// takes before matching anything, rather than after reading it part way.
void check_memory_for(Pos length) {
    const std::size_t need = least_parse_bytes(length);
    if (need >= checked_need) {
        check_memory_left(length, need);
    }
}

}  // namespace

void ran_out_of_memory(Pos length, std::size_t held) {
    std::string message = "parsing a text of " + byte_size(length) + " ran out of memory";
    if (held != 0) {
        message += " after taking " + byte_size(held);
    }
    throw MemoryShortage(message);
}

void check_memory_for_engine(Pos length, std::size_t evaluations) {
    check_memory_left(length, least_parse_bytes(length, evaluations));
}

void check_memory_to_read(std::uint64_t length, std::size_t buffer) {
    // A file too long for positions is refused unparsed: its bytes are all it takes.
    const std::size_t parse_bytes = length <= longest_text ? least_parse_bytes(static_cast<Pos>(length)) : 0;
    check_memory_left(length, buffer + parse_bytes);
}

void write_line_to_stdout(void*, std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

Parsed parse_with_cutoff(std::string_view text, FailureSink sink, ParseOptions options) {
    // Positions are 32 bits: a text of 2^32 bytes or more is refused before
    // any matching, as "Failed with : (false, 0)", the line of a text that
    // holds no package declaration.
    if (text.size() > longest_text) {
        refuse(sink, false, 0);
        return {std::nullopt, Cutoff::none};
    }
    Source source(text);
    check_memory_for(source.length());
    if (options.predict) {
        if (std::optional<Publisher> predicted = predict(source, options.parts)) {
            return {.tree = std::move(predicted),
                    .cutoff = Cutoff::none,
                    .parts_taken = options.parts != nullptr};
        }
    }
    Parsed parsed;
    Match outcome{false, 0};
    std::size_t held = 0;
    try {
        Context context(source, options.shortcuts ? &rule_start_sets() : nullptr);
        try {
            outcome = invoke_rule(Rules::Grammar, context, 0, source, 0, rule_body(Rules::Grammar));
            parsed.cutoff = context.cutoff();
            if (outcome.matched && outcome.end == source.length() && !context.stopped()) {
                context.release_memo();
                parsed.tree = prune(context.store());
                if (!parsed.tree) {
                    parsed.cutoff = Cutoff::node_limit;
                }
            }
        } catch (const std::bad_alloc&) {
            held = context.reserved_bytes();
            throw;
        }
    } catch (const MemoryShortage&) {
        throw;
    } catch (const std::bad_alloc&) {
        ran_out_of_memory(source.length(), held);
    }
    // A parse that needed 2^32 nodes or more (raw or pruned) cannot be
    // numbered; it is refused as "Failed with : (false, 0)" too.
    if (parsed.cutoff == Cutoff::node_limit) {
        parsed.outcome = {false, 0};
        refuse(sink, false, 0);
        return parsed;
    }
    // A parse stopped at the depth bound or the stack's limit reports where
    // the Grammar match ended once every invocation from the cut on had
    // failed: the start of the declaration holding the too deep nesting.
    if (!parsed.tree) {
        parsed.outcome = outcome;
        refuse(sink, outcome.matched, outcome.end);
    }
    return parsed;
}

std::optional<Publisher> parse(std::string_view text, FailureSink sink, ParseOptions options) {
    return parse_with_cutoff(text, sink, options).tree;
}

}  // namespace velmora::parser
