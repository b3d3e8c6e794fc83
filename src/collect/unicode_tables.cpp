/*
 * Answers whether a character belongs to a class by binary search in a table of code point ranges.
 */
#include "collect/unicode_tables.hpp"

#include <algorithm>
#include <iterator>
#include <span>

namespace velmora::collect {

namespace {

struct CodePointRange {
    // Both ends belong to the range.
    char32_t low;
    char32_t high;
};

#include "collect/unicode_tables.inc"

// Ranges must be sorted and disjoint, so only the last one starting at or below the code point can
// hold it. With 10-20 and 30-40, 25 picks 10-20 and fails on its end; 5 has no range before it.
bool in_ranges(std::span<const CodePointRange> ranges, char32_t code_point) {
    const auto* after =
        std::upper_bound(ranges.data(), ranges.data() + ranges.size(), code_point,
                         [](char32_t cp, const CodePointRange& range) { return cp < range.low; });
    return after != ranges.data() && code_point <= std::prev(after)->high;
}

}  // namespace

bool needs_unicode_escape(char32_t code_point) noexcept { return in_ranges(escaped_ranges, code_point); }

bool is_control_or_format(char32_t code_point) noexcept {
    return in_ranges(control_or_format_ranges, code_point);
}

}  // namespace velmora::collect
