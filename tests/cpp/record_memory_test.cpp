// Where the model's lists live: the file's arena, the list builders and the
// per-thread staging of a record's members.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "collect/record_arena.hpp"
#include "collect/record_list.hpp"
#include "collect/staging.hpp"

namespace velmora::collect {
namespace {

EnumValue value(Pos at, Text name) { return EnumValue{at, at + 1, {}, name, at}; }

TEST(RecordArena, KeepsEveryListAlignedAndIntactAcrossBlocksAndMoves) {
    // Small lists of mixed alignment, then one larger than any block step,
    // then small ones again: each keeps its values, including after the
    // arena itself moves into the file record.
    RecordArena arena;
    std::vector<std::pair<std::uint64_t*, std::size_t>> words;
    std::vector<std::pair<char*, std::size_t>> bytes;
    const std::size_t sizes[] = {1, 3, 7, 100, 1000, std::size_t{3} << 20, 5, 2};
    std::uint64_t next = 0;
    for (std::size_t size : sizes) {
        char* b = arena.allocate<char>(size % 13 + 1);
        for (std::size_t i = 0; i < size % 13 + 1; ++i) {
            b[i] = static_cast<char>('a' + i);
        }
        bytes.emplace_back(b, size % 13 + 1);
        std::uint64_t* w = arena.allocate<std::uint64_t>(size);
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(w) % alignof(std::uint64_t), 0U);
        for (std::size_t i = 0; i < size; ++i) {
            w[i] = next++;
        }
        words.emplace_back(w, size);
    }
    EXPECT_EQ(arena.allocate<std::uint64_t>(0), nullptr);
    EXPECT_GE(arena.reserved_bytes(), (std::size_t{3} << 20) * sizeof(std::uint64_t));

    FidlFile file;
    file.arena = std::move(arena);
    std::uint64_t expected = 0;
    for (auto [w, size] : words) {
        for (std::size_t i = 0; i < size; ++i) {
            ASSERT_EQ(w[i], expected++);
        }
    }
    for (auto [b, size] : bytes) {
        for (std::size_t i = 0; i < size; ++i) {
            ASSERT_EQ(b[i], static_cast<char>('a' + i));
        }
    }
}

TEST(ListBuilder, GrowsPastItsAnnouncedSize) {
    RecordArena arena;
    ListBuilder<Text> first(arena, 2);
    const std::string names = "abcdefgh";
    for (std::size_t i = 0; i < names.size(); ++i) {
        first.push_back(Text(names).substr(i, 1));
    }
    const List<Text> list = first.list();
    EXPECT_EQ(list, (std::vector<Text>{"a", "b", "c", "d", "e", "f", "g", "h"}));
}

TEST(StagedList, NestedListsOfOneKindEachGetTheirOwnMembers) {
    // An outer list stages around an inner one of the same kind that is
    // finished, and another that is abandoned (a build error): the outer
    // list gets exactly its own members, and the stack ends empty.
    RecordArena arena;
    Staging& staging = thread_staging();
    const std::size_t stacked = staging.stack<EnumValue>().size();
    List<EnumValue> inner;
    List<EnumValue> outer;
    {
        StagedList<EnumValue> outer_list(staging);
        outer_list.push_back(value(1, "o1"));
        {
            StagedList<EnumValue> inner_list(staging);
            inner_list.push_back(value(2, "i1"));
            inner_list.push_back(value(3, "i2"));
            EXPECT_EQ(inner_list.size(), 2U);
            inner = inner_list.finish(arena);
        }
        {
            StagedList<EnumValue> abandoned(staging);
            abandoned.push_back(value(4, "x"));
        }
        outer_list.push_back(value(5, "o2"));
        ASSERT_EQ(outer_list.size(), 2U);
        EXPECT_EQ(outer_list[1].name, "o2");
        outer = outer_list.finish(arena);
    }
    EXPECT_EQ(staging.stack<EnumValue>().size(), stacked);
    ASSERT_EQ(inner.size(), 2U);
    EXPECT_EQ(inner[0].name, "i1");
    EXPECT_EQ(inner[1].start_position, 3U);
    ASSERT_EQ(outer.size(), 2U);
    EXPECT_EQ(outer[0].name, "o1");
    EXPECT_EQ(outer[1].value, 5U);

    // Continuing a list stages its values first.
    StagedList<EnumValue> continued(staging, inner);
    continued.push_back(value(6, "i3"));
    const List<EnumValue> longer = continued.finish(arena);
    ASSERT_EQ(longer.size(), 3U);
    EXPECT_EQ(longer[0].name, "i1");
    EXPECT_EQ(longer[2].name, "i3");
}

TEST(Staging, TrimKeepsSmallStacksAndGivesBackLargeOnes) {
    Staging& staging = thread_staging();
    staging.stack<Attribute>().resize(Staging::kept_bytes / sizeof(Attribute) + 1);
    staging.stack<TypeDef>().resize(4);
    const std::size_t small_capacity = staging.stack<TypeDef>().capacity();
    staging.trim();
    EXPECT_TRUE(staging.stack<Attribute>().empty());
    EXPECT_EQ(staging.stack<Attribute>().capacity(), 0U);
    EXPECT_TRUE(staging.stack<TypeDef>().empty());
    EXPECT_EQ(staging.stack<TypeDef>().capacity(), small_capacity);
}

}  // namespace
}  // namespace velmora::collect
