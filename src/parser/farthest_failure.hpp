// Where a refused text fails: a second run of the exact engine over it that
// records the farthest position any rule reached and what was tried and
// failed there. Accepted texts never take it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "parser/failure_recorder.hpp"
#include "parser/parse.hpp"
#include "parser/source.hpp"

namespace velmora::parser {

struct FarthestFailure {
    // A byte offset into the text, at most its length (the end of the text).
    Pos position = 0;
    // What could have stood there, in the order tried; empty when the
    // nesting limit stopped the run (`nested_too_deep`) or nothing was tried.
    std::vector<Expectation> expected;
    // The nesting depth bound, or the native stack, stopped the run at
    // `position`.
    bool nested_too_deep = false;
};

// The recording run's frames are larger than the refusing run's. When the
// calling thread's stack cuts it short, it runs again on a thread with a
// stack this large: enough for the depth bound, with room to spare (also
// for the larger frames of the sanitizers).
inline constexpr std::size_t recording_stack_bytes = std::size_t{16} << 20;

// For a text that `refused` (the run of `parse_with_cutoff` over it) did not
// accept. Nothing when the text is accepted after all (it was refused for a
// limit the run did not meet), is too long for 32-bit positions, or the run
// could not get the memory it needs: the refusal then stands without this.
// A recording run that its stack cut short where `refused` met no limit
// claims no cause: it gives the place of the refusal line, nothing expected.
std::optional<FarthestFailure> find_farthest_failure(std::string_view text, const Parsed& refused);

}  // namespace velmora::parser
