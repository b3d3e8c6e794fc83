// Why a parse was cut short before the text could be judged on its merits.
#pragma once

#include <cstdint>

namespace velmora::parser {

enum class Cutoff : std::uint8_t {
    none,
    // The nesting passed `max_rule_depth`. The same texts are cut in both
    // engine modes: only invocations the start sets admit are counted.
    depth_bound,
    // The calling thread's native stack ran low. Where that happens depends
    // on the thread and on frame sizes, so the modes may differ here.
    stack_limit,
    // A 32-bit node index ran out.
    node_limit,
};

}  // namespace velmora::parser
