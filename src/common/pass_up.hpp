// Handing the error of a failed step up to the caller, the one way every
// builder and road does it:
//     auto built = build_x(...);
//     if (!built) return pass_up(built);
#pragma once

#include <expected>
#include <utility>

namespace velmora {

// The error of `failed`, moved out as the caller's own failure; it converts
// to any result whose error can be made from it.
template <class T, class E>
std::unexpected<E> pass_up(std::expected<T, E>& failed) {
    return std::unexpected(std::move(failed.error()));
}

}  // namespace velmora
