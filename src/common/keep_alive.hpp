// What keeps memory that others view alive: the parsed text that a model's
// texts view, the records that a Python object shows. Shared, and of any
// type: the viewers need only that it lives as long as they do.
#pragma once

#include <memory>

namespace velmora {

using KeepAlive = std::shared_ptr<const void>;

}  // namespace velmora
