// Memory for the few arrays that grow with the text (memo, raw nodes, hits,
// pruned nodes). From a megabyte on they are mapped straight from the
// kernel and marked for transparent huge pages: first touch of fresh memory
// is a page fault, and with 4 KB pages those faults took about a third of a
// large parse. Mapped memory also starts zeroed, so arrays that must start at
// zero need no clearing pass.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace velmora {

// Below this size the ordinary allocator serves.
inline constexpr std::size_t large_block_bytes = std::size_t{1} << 20;

// A zeroed block of `bytes`, mapped and advised for huge pages; throws
// std::bad_alloc when the kernel refuses.
void* map_large_block(std::size_t bytes);
void unmap_large_block(void* block, std::size_t bytes) noexcept;

// A block of memory: on the ordinary heap below `large_block_bytes`, else a
// mapping of whole huge pages.
struct Block {
    void* data = nullptr;
    std::size_t bytes = 0;
};

// The block resized to hold at least `wanted` bytes, keeping its first
// `used` bytes; the old block is gone. A mapping grows by remapping: the
// kernel may move its pages, but copies none, and never holds the old and
// the new block at once. Throws std::bad_alloc, leaving `block` as it was.
Block resize_block(Block block, std::size_t used, std::size_t wanted);
void free_block(Block block) noexcept;

// One mapping kept, once its user is done with it, for the next block of
// about its size, whatever thread asks: a program that loads large texts
// one after another then writes pages it already has instead of faulting
// in fresh ones. A mapping longer than the bound given is never kept.
class KeptMapping {
public:
    explicit constexpr KeptMapping(std::size_t most_bytes) noexcept : most_bytes_(most_bytes) {}
    KeptMapping(const KeptMapping&) = delete;
    KeptMapping& operator=(const KeptMapping&) = delete;

    // A mapping of at least `bytes` (a megabyte or more), not uselessly
    // larger: the kept one when it fits, else a new one. Its contents are
    // undefined. Throws std::bad_alloc when the kernel refuses.
    Block take(std::size_t bytes);
    // Keeps `block`, a mapping from `take` or `map_large_block`, in place of
    // a smaller kept one, or gives it back to the system.
    void give_back(Block block) noexcept;

private:
    std::size_t most_bytes_;
    Block kept_;
};

// An array of trivially copyable T that grows in proportion to its use:
// doubling, on blocks that grow without copying from a megabyte on.
template <class T>
class GrowableArray {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved as bytes");

public:
    GrowableArray() noexcept = default;
    explicit GrowableArray(std::size_t capacity) { reserve(capacity); }
    GrowableArray(GrowableArray&& other) noexcept
        : block_(std::exchange(other.block_, Block{})),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    GrowableArray& operator=(GrowableArray&& other) noexcept {
        if (this != &other) {
            free_block(block_);
            block_ = std::exchange(other.block_, Block{});
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }
    ~GrowableArray() { free_block(block_); }

    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return capacity_; }
    bool empty() const noexcept { return size_ == 0; }
    // Bytes held, used or not.
    std::size_t reserved_bytes() const noexcept { return block_.bytes; }

    T* data() noexcept { return static_cast<T*>(block_.data); }
    const T* data() const noexcept { return static_cast<const T*>(block_.data); }
    T& operator[](std::size_t index) noexcept { return data()[index]; }
    const T& operator[](std::size_t index) const noexcept { return data()[index]; }
    T& back() noexcept { return data()[size_ - 1]; }
    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return data() + size_; }
    operator std::span<const T>() const noexcept { return {data(), size_}; }

    void push_back(const T& value) {
        if (size_ == capacity()) {
            grow();
        }
        data()[size_++] = value;
    }
    void reserve(std::size_t count) {
        if (count > capacity()) {
            set_capacity(count);
        }
    }
    // Drops the elements from `count` on; the room stays.
    void truncate(std::size_t count) noexcept {
        if (count < size_) {
            size_ = count;
        }
    }
    // Gives back the room past the last element.
    void shrink_to_fit() { set_capacity(size_); }

    // Hands over the block, elements dropped; the array is left empty.
    Block release() noexcept {
        size_ = 0;
        capacity_ = 0;
        return std::exchange(block_, Block{});
    }
    // Takes `block` as its room, dropping its own elements and block.
    void adopt(Block block) noexcept {
        free_block(block_);
        block_ = block;
        size_ = 0;
        capacity_ = block.bytes / sizeof(T);
    }

private:
    [[gnu::noinline]] void grow() { set_capacity(size_ < 8 ? 16 : size_ * 2); }
    void set_capacity(std::size_t count) {
        if (count > std::size_t(-1) / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        block_ = resize_block(block_, size_ * sizeof(T), count * sizeof(T));
        capacity_ = block_.bytes / sizeof(T);
    }

    Block block_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// A fixed-size array of zeros, untouched until used: a large one costs no
// clearing pass and only the pages that are written.
template <class T>
class ZeroedArray {
    static_assert(std::is_trivial_v<T>, "zeroed memory is a valid T only for trivial types");

public:
    explicit ZeroedArray(std::size_t count) : count_(count) {
        std::size_t bytes = count * sizeof(T);
        if (bytes < large_block_bytes) {
            // calloc hands out fresh pages of its own mappings without
            // clearing them again.
            small_.reset(static_cast<T*>(std::calloc(count == 0 ? 1 : count, sizeof(T))));
            if (!small_) {
                throw std::bad_alloc();
            }
            data_ = small_.get();
        } else {
            data_ = static_cast<T*>(map_large_block(bytes));
        }
    }
    ZeroedArray(const ZeroedArray&) = delete;
    ZeroedArray& operator=(const ZeroedArray&) = delete;
    ~ZeroedArray() { reset(); }

    T& operator[](std::size_t index) noexcept { return data_[index]; }
    const T& operator[](std::size_t index) const noexcept { return data_[index]; }
    std::size_t size() const noexcept { return count_; }

    // Gives the memory back; the array is empty afterwards.
    void reset() noexcept {
        if (data_ != nullptr && !small_) {
            unmap_large_block(data_, count_ * sizeof(T));
        }
        small_.reset();
        data_ = nullptr;
        count_ = 0;
    }

private:
    struct Free {
        void operator()(T* block) const noexcept { std::free(block); }
    };

    std::size_t count_;
    std::unique_ptr<T, Free> small_;
    T* data_ = nullptr;
};

}  // namespace velmora
