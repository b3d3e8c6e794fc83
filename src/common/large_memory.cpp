#include "common/large_memory.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace velmora {

namespace {
constexpr std::size_t huge_page = std::size_t{2} << 20;

std::size_t round_up(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }
}  // namespace

void* map_large_block(std::size_t bytes) {
    // Mapped one huge page too long, then trimmed, so the block starts on a
    // huge-page boundary and every full huge page of it can be one.
    std::size_t length = round_up(bytes, huge_page);
    void* mapped =
        ::mmap(nullptr, length + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    auto start = reinterpret_cast<std::uintptr_t>(mapped);
    std::uintptr_t aligned = round_up(start, huge_page);
    if (aligned > start) {
        ::munmap(mapped, aligned - start);
    }
    std::uintptr_t tail = aligned + length;
    std::uintptr_t mapped_end = start + length + huge_page;
    if (mapped_end > tail) {
        ::munmap(reinterpret_cast<void*>(tail), mapped_end - tail);
    }
    void* block = reinterpret_cast<void*>(aligned);
    // Only advice: without huge pages the block works the same.
    ::madvise(block, length, MADV_HUGEPAGE);
    return block;
}

void unmap_large_block(void* block, std::size_t bytes) noexcept {
    ::munmap(block, round_up(bytes, huge_page));
}

namespace {
bool is_mapping(Block block) { return block.bytes >= large_block_bytes; }
}  // namespace

Block resize_block(Block block, std::size_t used, std::size_t wanted) {
    if (wanted == 0) {
        free_block(block);
        return {};
    }
    if (wanted < large_block_bytes) {
        if (!is_mapping(block)) {
            void* moved = std::realloc(block.data, wanted);
            if (moved == nullptr) {
                throw std::bad_alloc();
            }
            return {moved, wanted};
        }
        void* small = std::malloc(wanted);
        if (small == nullptr) {
            throw std::bad_alloc();
        }
        std::memcpy(small, block.data, used < wanted ? used : wanted);
        unmap_large_block(block.data, block.bytes);
        return {small, wanted};
    }
    std::size_t length = round_up(wanted, huge_page);
    if (!is_mapping(block)) {
        void* mapped = map_large_block(length);
        if (used != 0) {
            std::memcpy(mapped, block.data, used);
        }
        std::free(block.data);
        return {mapped, length};
    }
    if (length == block.bytes) {
        return block;
    }
    // Kernels that place a remapped block on a huge-page boundary when its
    // length is a whole number of huge pages (as here) move its huge pages
    // whole; elsewhere they are split, and the block still works.
    void* moved = ::mremap(block.data, block.bytes, length, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) {
        throw std::bad_alloc();
    }
    return {moved, length};
}

void free_block(Block block) noexcept {
    if (block.data == nullptr) {
        return;
    }
    if (is_mapping(block)) {
        unmap_large_block(block.data, block.bytes);
    } else {
        std::free(block.data);
    }
}

namespace {
// Guards every KeptMapping: a model may be freed on any thread. Only ever
// tried, never waited for: a child forked while another thread held it
// would wait for ever, and a kept block is only a saving.
std::mutex kept_mappings;
}  // namespace

Block KeptMapping::take(std::size_t bytes) {
    const std::size_t length = round_up(bytes, huge_page);
    if (const std::unique_lock lock(kept_mappings, std::try_to_lock); lock.owns_lock()) {
        // A kept block more than twice the length would hold pages the new
        // user never needs.
        if (kept_.data != nullptr && kept_.bytes >= length && kept_.bytes / 2 <= length) {
            return std::exchange(kept_, Block{});
        }
    }
    return {map_large_block(length), length};
}

void KeptMapping::give_back(Block block) noexcept {
    if (block.data == nullptr) {
        return;
    }
    if (block.bytes <= most_bytes_) {
        if (const std::unique_lock lock(kept_mappings, std::try_to_lock);
            lock.owns_lock() && block.bytes > kept_.bytes) {
            std::swap(block, kept_);
        }
    }
    if (block.data != nullptr) {
        unmap_large_block(block.data, block.bytes);
    }
}

}  // namespace velmora
