// The duplicate-name rule: a record joins a list only when no element there
// has its name. Short lists (most of them: a structure's fields, a method's
// parameters) are scanned; past a few elements an index of the list's
// positions, ordered by name length and bytes, answers in O(log n)
// comparisons whatever the names are. (A hash index would not: names chosen to share a hash
// value turn every look-up into a scan of the list.) Names are never
// repeated in the list, so the element found is the first holder.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "collect/errors.hpp"
#include "collect/records.hpp"
#include "collect/staging.hpp"
#include "common/fault.hpp"
#include "parser/publisher.hpp"

namespace velmora::collect {

// Fields and parameters report only the repeated name.
inline FidlError duplicate_error(const VariableDeclaration& first, const VariableDeclaration& second) {
    return FidlError::duplicate_field(std::string(second.name)).found_at(second.name, first.name);
}

// Every other named record reports a copy of the first holder and the newcomer.
template <class R>
FidlError duplicate_error(const R& first, const R& second) {
    return FidlError::duplicate(first, second);
}

// The index's order: shorter names first, then names of one length by
// their last eight bytes taken as one number, then by all their bytes. Names
// of a list mostly differ in length, or else near their end (Value1,
// Value2, PrefixedName...), and those are told apart without a call to
// compare; names alike in both cost one byte comparison more than byte
// order would.
struct LengthThenBytes {
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        if (a.size() != b.size()) {
            return a.size() < b.size();
        }
        if (a.size() >= 8) {
            const std::uint64_t last_a = word_at(a.data() + a.size() - 8);
            const std::uint64_t last_b = word_at(b.data() + b.size() - 8);
            if (last_a != last_b) {
                return last_a < last_b;
            }
        }
        return a.size() != 0 && std::memcmp(a.data(), b.data(), a.size()) < 0;
    }

private:
    static std::uint64_t word_at(const char* bytes) noexcept {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, 8);
        return word;
    }
};

// `Store` is where the list's records go (a StagedList, or any vector-like
// holder); NameOrder is any strict order of names.
template <class Store, class NameOrder = LengthThenBytes>
class NamedList {
public:
    using R = typename Store::value_type;

    // Lists up to this long are scanned; a longer one gets an index. A scan
    // of a few dozen names in a row costs less than the index's descents and
    // its nodes, and most lists of a file stay below it.
    static constexpr std::size_t scan_limit = 32;

    // Keeps `list` for the adder's lifetime; names already in it count.
    // `expected` records are about to join: room is made for them at once.
    explicit NamedList(Store& list, std::size_t expected = 0, NameOrder order = {})
        : list_(list), order_(std::move(order)) {
        list_.reserve(list_.size() + expected);
        if (list_.size() > scan_limit) {
            build_index();
        }
    }
    NamedList(const NamedList&) = delete;
    NamedList& operator=(const NamedList&) = delete;

    Result<void> add(const R& record) {
        if (!index_) {
            for (const R& element : list_) {
                if (same_name(element.name, record.name)) {
                    return std::unexpected(duplicate_error(element, record));
                }
            }
            list_.push_back(record);
            if (list_.size() > scan_limit) {
                build_index();
            }
            return {};
        }
        return add_indexed(record);
    }

private:
    // Kept out of the scan's road, which is inlined into every builder.
    [[gnu::noinline]] Result<void> add_indexed(const R& record) {
        // One descent finds both the holder of the name and, when there is
        // none, the place of the new entry.
        const auto at = index_->lower_bound(record.name);
        if (at != index_->end() && !index_->key_comp()(record.name, at->first)) {
            return std::unexpected(duplicate_error(list_[at->second], record));
        }
        list_.push_back(record);
        index_->emplace_hint(at, list_.back().name, list_.size() - 1);
        return {};
    }

    // Names of a list often share their start and length (Value1, Value2):
    // their last bytes tell most of them apart without a call to compare.
    static bool same_name(std::string_view a, std::string_view b) noexcept {
        return a.size() == b.size() && (a.empty() || (a.back() == b.back() && a == b));
    }

    void build_index() {
        // A name repeated in a list handed in keeps its first holder.
        index_.emplace(order_);
        for (std::size_t at = 0; at < list_.size(); ++at) {
            index_->try_emplace(list_[at].name, at);
        }
    }

    Store& list_;
    NameOrder order_;
    // Made once the list outgrows the scan: most lists never need it. Each
    // name views the parsed text, not the list, so growing the list leaves
    // the keys in place.
    std::optional<std::map<std::string_view, std::size_t, NameOrder>> index_;
};

// Builds the record of `node` with `build` and adds it to `list`.
template <class Store, class Build>
Result<void> build_and_add(NamedList<Store>& list, Build build, std::string_view source,
                           const parser::Publisher& tree, parser::NodeIndex node, BuildMemory& memory) {
    auto record = build(source, tree, node, memory);
    if (!record) {
        return pass_up(record);
    }
    return list.add(*record);
}

}  // namespace velmora::collect
