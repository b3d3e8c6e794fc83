/*
 * Sets up the text of a parse, admitting only sizes a position can hold.
 */
#include "parser/source.hpp"

#include <limits>

#include "common/fault.hpp"

namespace velmora::parser {

Source::Source(std::string_view text) : bytes_(text), length_(0) {
    // Must precede the cast, which would wrap silently: 2^32 + 5 bytes would give length 5.
    expect(text.size() <= std::numeric_limits<Pos>::max(), "text too long for 32-bit positions");
    length_ = static_cast<Pos>(text.size());
}

}  // namespace velmora::parser
