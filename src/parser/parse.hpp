// The parse driver: one text in, its pruned tree out, or a refusal line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "parser/cutoff.hpp"
#include "parser/publisher.hpp"
#include "parser/source.hpp"

namespace velmora::parser {

// The longest text the parser takes (positions are 32 bits); a longer one is
// refused unread.
inline constexpr std::size_t longest_text = std::numeric_limits<Pos>::max();

// Where the refusal line goes. The line is handed over whole, in one call, so
// a sink can keep it in order with other output (the Python layer writes it
// through sys.stdout).
struct FailureSink {
    void (*write)(void* context, std::string_view line);
    void* context = nullptr;
};

// Writes the line to C stdout in one fwrite, then flushes.
void write_line_to_stdout(void* context, std::string_view line);
inline constexpr FailureSink write_to_stdout{write_line_to_stdout, nullptr};

// Takes each part of the file (its package, each import, each interface and
// type collection) as soon as the predictive path has read it, in text
// order: the node `part` of `tree`, whose subtree is complete. The path may
// take the part's nodes back afterwards, so the tree never holds more than
// one part at a time. Parts handed to it belong to an accepted text only
// when the parse says so (Parsed::parts_taken).
struct PartSink {
    void (*take)(void* context, const Publisher& tree, NodeIndex part);
    void* context = nullptr;
};

struct ParseOptions {
    // Skip evaluations that provably fail at their first byte. Off, the
    // engine records every evaluation; the pruned tree is the same.
    bool shortcuts = true;
    // Read the text with the predictive path first, which writes the pruned
    // tree directly; the exact engine runs only when that path gives up.
    // Off, the exact engine alone reads every text; the outcome is the same.
    bool predict = true;
    // When set, the predictive path hands every part it reads to this sink.
    const PartSink* parts = nullptr;
};

// The pruned tree of an accepted text; spans are byte offsets into `text`.
// A refused text yields nothing after the line
// "Failed with : (<true|false>, <end>)\n" went to `sink`.
// Raises the engine's memory shortage (a std::bad_alloc with a message) for
// a parse of a text of `length` bytes whose stores could not grow past
// `held` bytes.
[[noreturn]] void ran_out_of_memory(Pos length, std::size_t held);

// The prompt check's memory shortage ("a text of ... needs at least ... of
// memory to be parsed; ... are available"), raised when the memory left is
// known and less than needed; otherwise nothing happens. For the exact
// engine taking over a text of `length` bytes on which it makes at least
// `evaluations` evaluations:
void check_memory_for_engine(Pos length, std::size_t evaluations);
// For a file of `length` bytes to be read into a buffer of `buffer` bytes and
// then parsed:
void check_memory_to_read(std::uint64_t length, std::size_t buffer);

std::optional<Publisher> parse(std::string_view text, FailureSink sink = write_to_stdout,
                               ParseOptions options = {});

// The same, telling also what cut the parse short, if anything: a refusal
// at a limit rather than on the text's merits.
struct Parsed {
    std::optional<Publisher> tree;
    Cutoff cutoff = Cutoff::none;
    // Of a refused text, the Grammar's match that the refusal line gives.
    Match outcome{false, 0};
    // The predictive path accepted the text and handed each of its parts, in
    // order, to the options' sink; the tree may lack them. False when the
    // exact engine made the tree: whole, whatever went to the sink before.
    bool parts_taken = false;
};
Parsed parse_with_cutoff(std::string_view text, FailureSink sink = write_to_stdout,
                         ParseOptions options = {});

}  // namespace velmora::parser
