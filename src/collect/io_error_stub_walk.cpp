// TEMPORARY stand-in so the walk links on its own branch before the real
// IoError implementation lands. Delete this file when merging.
#include <cstring>

#include "collect/errors.hpp"

namespace velmora::collect {

IoError IoError::from_errno(int code) {
    return IoError{code, "Uncategorized", std::strerror(code)};
}

}  // namespace velmora::collect
