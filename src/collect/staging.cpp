/*
 * Hands each thread one lasting staging area, created on first use.
 */
#include "collect/staging.hpp"

namespace velmora::collect {

Staging& thread_staging() noexcept {
    thread_local Staging staging;
    return staging;
}

}  // namespace velmora::collect
