// Memory for the few arrays that grow with the text (memo, raw nodes, edges,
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
#include <type_traits>
#include <vector>

namespace velmora {

// Below this size the ordinary allocator serves.
inline constexpr std::size_t large_block_bytes = std::size_t{1} << 20;

// A zeroed block of `bytes`, mapped and advised for huge pages; throws
// std::bad_alloc when the kernel refuses.
void* map_large_block(std::size_t bytes);
void unmap_large_block(void* block, std::size_t bytes) noexcept;

template <class T>
struct LargeAllocator {
    using value_type = T;

    LargeAllocator() noexcept = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        std::size_t bytes = count * sizeof(T);
        if (bytes < large_block_bytes) return std::allocator<T>().allocate(count);
        return static_cast<T*>(map_large_block(bytes));
    }
    void deallocate(T* block, std::size_t count) noexcept {
        std::size_t bytes = count * sizeof(T);
        if (bytes < large_block_bytes) {
            std::allocator<T>().deallocate(block, count);
        } else {
            unmap_large_block(block, bytes);
        }
    }
    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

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
            if (!small_) throw std::bad_alloc();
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
        if (data_ != nullptr && !small_) unmap_large_block(data_, count_ * sizeof(T));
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
