// Memory for the lists of one model. Lists are placed one after another in
// blocks the model owns and are freed with it, all at once: a model of
// tens of thousands of records costs a handful of allocations, and freeing
// it costs one call per block instead of one per list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace velmora::collect {

class RecordArena {
public:
    RecordArena() noexcept = default;
    // The first block is sized for about `expected_bytes`, so that a model of
    // that size fits in one.
    explicit RecordArena(std::size_t expected_bytes) noexcept
        : next_block_bytes_(block_size_for(expected_bytes)) {}
    RecordArena(RecordArena&& other) noexcept
        : next_(std::exchange(other.next_, nullptr)),
          end_(std::exchange(other.end_, nullptr)),
          last_(std::exchange(other.last_, nullptr)),
          next_block_bytes_(other.next_block_bytes_),
          reserved_(std::exchange(other.reserved_, 0)) {}
    RecordArena& operator=(RecordArena&& other) noexcept {
        if (this != &other) {
            release();
            next_ = std::exchange(other.next_, nullptr);
            end_ = std::exchange(other.end_, nullptr);
            last_ = std::exchange(other.last_, nullptr);
            next_block_bytes_ = other.next_block_bytes_;
            reserved_ = std::exchange(other.reserved_, 0);
        }
        return *this;
    }
    RecordArena(const RecordArena&) = delete;
    RecordArena& operator=(const RecordArena&) = delete;
    ~RecordArena() { release(); }

    // Room for `count` values of T, uninitialized. The records are plain
    // values that need no destructor, so nothing is run when the arena goes.
    template <class T>
    T* allocate(std::size_t count) {
        static_assert(std::is_trivially_destructible_v<T>, "the arena runs no destructors");
        static_assert(alignof(T) <= alignof(std::max_align_t));
        if (count == 0) {
            return nullptr;
        }
        if (count > max_bytes / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(take(count * sizeof(T), alignof(T)));
    }

    // Bytes held in blocks, used or not.
    std::size_t reserved_bytes() const noexcept { return reserved_; }

private:
    struct Block {
        Block* previous;
        std::size_t bytes;  // the whole block, this header included
    };
    static constexpr std::size_t max_bytes = std::size_t{1} << 40;
    static constexpr std::size_t smallest_block = 512;
    static constexpr std::size_t largest_step = std::size_t{4} << 20;

    static std::size_t block_size_for(std::size_t bytes) noexcept {
        return bytes < smallest_block ? smallest_block : bytes + sizeof(Block);
    }

    void* take(std::size_t bytes, std::size_t alignment) {
        auto at = (reinterpret_cast<std::uintptr_t>(next_) + (alignment - 1)) & ~(alignment - 1);
        if (next_ == nullptr || at + bytes > reinterpret_cast<std::uintptr_t>(end_)) {
            return take_from_new_block(bytes);
        }
        next_ = reinterpret_cast<char*>(at + bytes);
        return reinterpret_cast<void*>(at);
    }
    void* take_from_new_block(std::size_t bytes);
    void release() noexcept;

    char* next_ = nullptr;
    char* end_ = nullptr;
    Block* last_ = nullptr;
    std::size_t next_block_bytes_ = smallest_block;
    std::size_t reserved_ = 0;
};

}  // namespace velmora::collect
