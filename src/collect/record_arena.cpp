#include "collect/record_arena.hpp"

#include <algorithm>
#include <cstdlib>

#include "common/large_memory.hpp"

namespace velmora::collect {

namespace {
// The large block of the last model freed, for the next large model: a
// program that loads large texts one after another, a model at a time,
// writes their records into pages it already has. It holds the first block
// of a text of up to about 10 MB.
constinit KeptMapping kept_block(std::size_t{16} << 20);
}  // namespace

void* RecordArena::take_from_new_block(std::size_t bytes) {
    // Blocks grow with the model, so a large one takes few; a list larger
    // than the next step gets a block of its own size.
    const std::size_t wanted = std::max(next_block_bytes_, bytes + sizeof(Block));
    // A large block is mapped in huge pages: the allocator would map it in
    // small ones, and faulting those in cost a fresh process more than the
    // build itself. Only the pages written are ever taken.
    velmora::Block memory{nullptr, wanted};
    if (wanted >= large_block_bytes) {
        memory = kept_block.take(wanted);
    } else {
        memory.data = std::malloc(wanted);
        if (memory.data == nullptr) {
            throw std::bad_alloc();
        }
    }
    auto* block = static_cast<Block*>(memory.data);
    block->previous = last_;
    block->bytes = memory.bytes;
    last_ = block;
    reserved_ += memory.bytes;
    next_block_bytes_ = std::min(largest_step, std::max(next_block_bytes_, wanted / 2) * 2);
    char* start = reinterpret_cast<char*>(block + 1);
    next_ = start + bytes;
    end_ = static_cast<char*>(memory.data) + memory.bytes;
    return start;
}

void RecordArena::release() noexcept {
    while (last_ != nullptr) {
        Block* previous = last_->previous;
        if (last_->bytes >= large_block_bytes) {
            kept_block.give_back({last_, last_->bytes});
        } else {
            std::free(last_);
        }
        last_ = previous;
    }
    next_ = end_ = nullptr;
    reserved_ = 0;
}

}  // namespace velmora::collect
