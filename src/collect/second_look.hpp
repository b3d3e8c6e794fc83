// A second look at a refused text: where a person most likely made the
// mistake, found from the farthest failure and one scan of the text's
// tokens and layout. It only ever moves the note to a place it can argue
// for; when it cannot decide, the farthest failure stands.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/farthest_failure.hpp"

namespace velmora::collect {

struct SecondLook {
    // A byte offset into the text, at most its length.
    std::size_t position;
    // What the note says there (empty: what could have stood there, as for
    // the farthest failure), and the expected items as shown.
    std::string what;
    std::vector<std::string> expected;
    // A further place the note shows on a line of its own, such as the '{'
    // that is never closed.
    struct Further {
        std::size_t position;
        std::string what;
    };
    std::optional<Further> further;
};

// `expected` is the failure's expectations as the note shows them.
std::optional<SecondLook> second_look(std::string_view text, const parser::FarthestFailure& failure,
                                      const std::vector<std::string>& expected);

}  // namespace velmora::collect
