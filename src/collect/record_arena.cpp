#include "collect/record_arena.hpp"

#include <algorithm>
#include <cstdlib>

namespace velmora::collect {

void* RecordArena::take_from_new_block(std::size_t bytes) {
    // Blocks grow with the model, so a large one takes few; a list larger
    // than the next step gets a block of its own size.
    const std::size_t wanted = std::max(next_block_bytes_, bytes + sizeof(Block));
    void* memory = std::malloc(wanted);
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
        std::free(last_);
        last_ = previous;
    }
    next_ = end_ = nullptr;
    reserved_ = 0;
}

}  // namespace velmora::collect
