// The index behind the duplicate-name rule: what a look-up costs whatever the
// names are, and which holder of a name is reported.
#include "collect/named_list.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmora::collect {
namespace {

// Byte order, counting its calls.
struct CountingOrder {
    std::size_t* calls;
    bool operator()(std::string_view a, std::string_view b) const {
        ++*calls;
        return a < b;
    }
};

// Enumerators over one text, as a parse leaves them; the position of each is
// its number, so a report tells which one it holds.
class Enumerators {
public:
    Enumerators(std::size_t count, std::string_view prefix) {
        text_.reserve(count * (prefix.size() + 8));
        std::vector<std::size_t> ends;
        char digits[9];
        for (std::size_t i = 0; i < count; ++i) {
            text_ += prefix;
            std::snprintf(digits, sizeof digits, "%08zx", i);
            text_ += digits;
            ends.push_back(text_.size());
        }
        std::size_t start = 0;
        for (std::size_t end : ends) {
            names_.push_back(std::string_view(text_).substr(start, end - start));
            start = end;
        }
    }

    EnumValue record(std::size_t name, Pos position) const {
        return EnumValue{position, position, {}, names_[name], std::nullopt};
    }

private:
    std::string text_;
    std::vector<std::string_view> names_;
};

// The positions of the first holder and the newcomer of a failed add.
std::pair<Pos, Pos> reported(const Result<void>& added) {
    const auto& pair = std::get<FidlError::Pair<EnumValue>>(added.error().payload());
    return {pair.first.start_position, pair.second.start_position};
}

TEST(NamedList, LookUpsStayLogarithmicForNamesAlikeInAllButTheirEnds) {
    // Names differing only in their last bytes are the costliest to order,
    // and the ones a hash index gives no protection against once their hash
    // values are made to meet. Every add costs a bounded number of
    // comparisons however they are chosen.
    constexpr std::size_t count = 65'536;
    const Enumerators names(count, std::string(256, 'n'));
    std::vector<EnumValue> values;
    std::size_t comparisons = 0;
    NamedList list(values, count, CountingOrder{&comparisons});
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_TRUE(list.add(names.record(i, static_cast<Pos>(i))));
    }
    for (std::size_t repeated : {std::size_t{0}, count / 2, count - 1}) {
        const auto added = list.add(names.record(repeated, 999'999));
        ASSERT_FALSE(added);
        EXPECT_EQ(reported(added), std::make_pair(static_cast<Pos>(repeated), Pos{999'999}));
    }
    EXPECT_EQ(values.size(), count);
    const double bound = 3.0 * count * std::log2(static_cast<double>(count));
    EXPECT_LT(static_cast<double>(comparisons), bound) << comparisons << " comparisons";
}

TEST(NamedList, ReportsTheEarliestHolderWhetherScannedOrIndexed) {
    struct Case {
        const char* what;
        std::vector<std::size_t> handed_in;  // names of the records already in the list
        std::vector<std::size_t> added;      // names of the records added after
        Pos first_holder;                    // its position, which is its order of arrival
    };
    // The names 0 .. count - 1, then `more`.
    const auto run = [](std::size_t count, std::vector<std::size_t> more) {
        std::vector<std::size_t> names;
        for (std::size_t i = 0; i < count; ++i) {
            names.push_back(i);
        }
        names.insert(names.end(), more.begin(), more.end());
        return names;
    };
    // One past the longest list that is scanned: its last add builds the index.
    constexpr std::size_t indexed = NamedList<std::vector<EnumValue>>::scan_limit + 1;
    const Case cases[] = {
        {"short list, scanned", {}, {0, 1, 2, 1}, 1},
        {"repeat just after the index is built", {}, run(indexed, {0}), 0},
        {"repeat of the entry that started the index",
         {},
         run(indexed, {indexed - 1}),
         static_cast<Pos>(indexed - 1)},
        {"short list handed in", {0, 1, 2}, {5, 2}, 2},
        {"long list handed in, holding a repeat", run(indexed + 3, {7}), {indexed + 20, 7}, 7},
    };
    const Enumerators names(indexed + 32, "v");
    for (const Case& c : cases) {
        std::vector<EnumValue> values;
        Pos position = 0;
        for (std::size_t name : c.handed_in) {
            values.push_back(names.record(name, position++));
        }
        NamedList list(values);
        Result<void> added;
        for (std::size_t name : c.added) {
            added = list.add(names.record(name, position++));
            if (!added) {
                break;
            }
        }
        ASSERT_FALSE(added) << c.what;
        EXPECT_EQ(reported(added), std::make_pair(c.first_holder, position - 1)) << c.what;
        EXPECT_EQ(values.size(), position - 1) << c.what;
    }
}

TEST(NamedList, TellsNamesApartThatDifferInLengthOrOnlyInTheirBytes) {
    // Past the scan the index orders by length before bytes: names that are
    // prefixes of each other, and names of one length, must all stay apart,
    // and each repeat must meet its first holder.
    const std::string text = "aaaaaaaaaaaaaaaaaaaaabbbbbbbbbbbbbbbbbbbbbbbbb";
    std::vector<std::string_view> names;
    for (std::size_t length = 1; length <= 20; ++length) {
        names.push_back(std::string_view(text).substr(0, length));            // a, aa, ...
        names.push_back(std::string_view(text).substr(22 - length, length));  // b, ab, aab, ...
    }
    names.push_back(std::string_view(text).substr(21, 0));  // the empty name
    std::vector<EnumValue> values;
    NamedList list(values);
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(list.add(EnumValue{static_cast<Pos>(i), 0, {}, names[i], std::nullopt})) << names[i];
    }
    for (std::size_t i :
         {std::size_t{0}, std::size_t{9}, std::size_t{10}, std::size_t{39}, names.size() - 1}) {
        const auto added = list.add(EnumValue{999, 0, {}, names[i], std::nullopt});
        ASSERT_FALSE(added) << names[i];
        EXPECT_EQ(reported(added), std::make_pair(static_cast<Pos>(i), Pos{999})) << names[i];
    }
}

}  // namespace
}  // namespace velmora::collect
