// Growable arrays move between the heap and mappings and remap as they
// grow: every element must survive each move, and shrinking must give back
// room without losing any. A kept mapping goes only to a user of about its
// size.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "common/large_memory.hpp"

namespace velmora {
namespace {

struct Triple {
    std::uint32_t a;
    std::uint32_t b;
    std::uint32_t c;
};

Triple triple(std::size_t i) {
    auto v = static_cast<std::uint32_t>(i);
    return {v, v * 7U, ~v};
}

bool holds_sequence(const GrowableArray<Triple>& array, std::size_t count) {
    if (array.size() != count) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Triple& t = array[i];
        const Triple want = triple(i);
        if (t.a != want.a || t.b != want.b || t.c != want.c) {
            return false;
        }
    }
    return true;
}

TEST(GrowableArray, KeepsEveryElementThroughGrowthShrinkAndMove) {
    // From a few heap bytes, across the heap-to-mapping boundary, through
    // several remaps of whole huge pages; then back to the heap.
    GrowableArray<Triple> array(4);
    const std::size_t count = 3 * (std::size_t{1} << 20);  // 36 MB
    std::size_t last_capacity = array.capacity();
    int growths = 0;
    for (std::size_t i = 0; i < count; ++i) {
        array.push_back(triple(i));
        if (array.capacity() != last_capacity) {
            last_capacity = array.capacity();
            ++growths;
        }
    }
    ASSERT_TRUE(holds_sequence(array, count));
    EXPECT_GT(growths, 10);
    EXPECT_LT(array.capacity(), 2 * count + (std::size_t{2} << 20)) << "doubling, not more";

    array.shrink_to_fit();
    EXPECT_LT(array.reserved_bytes() - count * sizeof(Triple), std::size_t{2} << 20)
        << "no more than the last huge page unused";
    ASSERT_TRUE(holds_sequence(array, count));

    GrowableArray<Triple> moved(std::move(array));
    EXPECT_TRUE(array.empty());
    EXPECT_EQ(array.reserved_bytes(), 0U);
    ASSERT_TRUE(holds_sequence(moved, count));

    // A small array taken over from a mapping: one heap block, same elements.
    GrowableArray<Triple> small;
    for (std::size_t i = 0; i < 1000; ++i) {
        small.push_back(triple(i));
    }
    moved = std::move(small);
    ASSERT_TRUE(holds_sequence(moved, 1000));
    moved.shrink_to_fit();
    EXPECT_EQ(moved.capacity(), 1000U);
    ASSERT_TRUE(holds_sequence(moved, 1000));
}

TEST(GrowableArray, ResizingAMappingDownToTheHeapKeepsItsStart) {
    Block block = resize_block({}, 0, std::size_t{3} << 20);
    ASSERT_GE(block.bytes, std::size_t{3} << 20);
    auto* bytes = static_cast<unsigned char*>(block.data);
    EXPECT_EQ(bytes[block.bytes - 1], 0) << "fresh mappings are zeroed";
    for (std::size_t i = 0; i < 4096; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 13U);
    }
    block = resize_block(block, 4096, 1000);
    EXPECT_EQ(block.bytes, 1000U);
    bytes = static_cast<unsigned char*>(block.data);
    for (std::size_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(bytes[i], static_cast<unsigned char>(i * 13U)) << i;
    }
    free_block(block);
}

// A block's first byte marked, so that a later take shows whether it got
// the kept block (the mark) or a fresh mapping (zero).
Block marked(Block block) {
    static_cast<unsigned char*>(block.data)[0] = 0xA5;
    return block;
}
bool is_marked(Block block) { return static_cast<unsigned char*>(block.data)[0] == 0xA5; }

TEST(KeptMapping, HandsTheKeptBlockOnlyToATakeOfAboutItsSize) {
    constexpr std::size_t mb = std::size_t{1} << 20;
    KeptMapping kept(16 * mb);
    struct Case {
        std::size_t given;
        std::size_t taken;
        bool reused;
    } cases[] = {
        // Rounded to the same huge pages, or twice the length at most: reused.
        {4 * mb, 3 * mb, true},
        {4 * mb, 4 * mb, true},
        {8 * mb, 4 * mb, true},
        // Most of it would stay unused, or it is too small.
        {8 * mb, 2 * mb, false},
        {4 * mb, 6 * mb, false},
        // Past the bound: never kept.
        {18 * mb, 18 * mb, false},
    };
    for (const Case& c : cases) {
        kept.give_back(marked(kept.take(c.given)));
        Block block = kept.take(c.taken);
        EXPECT_GE(block.bytes, c.taken);
        EXPECT_EQ(is_marked(block), c.reused) << c.given << " then " << c.taken;
        unmap_large_block(block.data, block.bytes);
        // Whatever stayed kept is taken out, so the next case starts empty.
        Block rest = kept.take(c.given);
        unmap_large_block(rest.data, rest.bytes);
    }
}

TEST(KeptMapping, KeepsTheLargerOfTwoBlocksGivenBack) {
    constexpr std::size_t mb = std::size_t{1} << 20;
    KeptMapping kept(16 * mb);
    Block small = kept.take(2 * mb);
    Block large = marked(kept.take(6 * mb));
    kept.give_back(large);
    kept.give_back(small);
    Block block = kept.take(6 * mb);
    EXPECT_TRUE(is_marked(block)) << "the smaller block displaced the larger";
    unmap_large_block(block.data, block.bytes);
}

}  // namespace
}  // namespace velmora
