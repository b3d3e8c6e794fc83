#include "parser/publisher.hpp"

#include <utility>

namespace velmora::parser {

namespace {

// The node block of the thread's last small tree, kept for the next one: a
// small text is parsed without an allocation. A block of a megabyte or more
// (the tree of a text of about 800 KB) goes back to the system at once, so
// a thread keeps less than that between calls.
struct SpareNodes {
    Block block;
    SpareNodes() = default;
    SpareNodes(const SpareNodes&) = delete;
    SpareNodes& operator=(const SpareNodes&) = delete;
    ~SpareNodes() { free_block(block); }
};
thread_local SpareNodes spare_nodes;

// The large node block of the last tree, whatever thread made it, for the
// next large one: the tree of a text of up to about 12 MB.
constinit KeptMapping kept_large_nodes(std::size_t{16} << 20);

}  // namespace

Publisher::Publisher(std::size_t capacity) {
    if (capacity < 1) {
        capacity = 1;
    }
    Block& spare = spare_nodes.block;
    if (spare.data != nullptr && spare.bytes / sizeof(Stored) >= capacity) {
        nodes_.adopt(std::exchange(spare, Block{}));
    } else if (capacity * sizeof(Stored) >= large_block_bytes && capacity <= max_nodes) {
        nodes_.adopt(kept_large_nodes.take(capacity * sizeof(Stored)));
    } else {
        nodes_.reserve(capacity);
    }
    nodes_.push_back({0, 0, 0, Rules::Grammar});
}

Publisher::~Publisher() {
    Block block = nodes_.release();
    Block& spare = spare_nodes.block;
    if (block.bytes >= large_block_bytes) {
        kept_large_nodes.give_back(block);
        return;
    }
    if (block.bytes > spare.bytes) {
        std::swap(block, spare);
    }
    free_block(block);
}

}  // namespace velmora::parser
