#include "collect/record_arena.hpp"

#include <algorithm>
#include <cstdlib>

#include "common/large_memory.hpp"

namespace velmora::collect {

void* RecordArena::take_from_new_block(std::size_t bytes) {
    // Blocks grow with the model, so a large one takes few; a list larger
    // than the next step gets a block of its own size.
    const std::size_t wanted = std::max(next_block_bytes_, bytes + sizeof(Block));
    // A large block is mapped in huge pages: the allocator would map it in
    // small ones, and faulting those in cost a fresh process more than the
    // build itself. Only the pages written are ever taken.
    void* memory = wanted >= large_block_bytes ? map_large_block(wanted) : std::malloc(wanted);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    auto* block = static_cast<Block*>(memory);
    block->previous = last_;
    block->bytes = wanted;
    last_ = block;
    reserved_ += wanted;
    next_block_bytes_ = std::min(largest_step, std::max(next_block_bytes_, wanted / 2) * 2);
    char* start = reinterpret_cast<char*>(block + 1);
    next_ = start + bytes;
    end_ = reinterpret_cast<char*>(memory) + wanted;
    return start;
}

void RecordArena::release() noexcept {
    while (last_ != nullptr) {
        Block* previous = last_->previous;
        if (last_->bytes >= large_block_bytes) {
            unmap_large_block(last_, last_->bytes);
        } else {
            std::free(last_);
        }
        last_ = previous;
    }
    next_ = end_ = nullptr;
    reserved_ = 0;
}

}  // namespace velmora::collect
