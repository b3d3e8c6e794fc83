// The duplicate-name rule: a record joins a list only when no element there
// has its name. Short lists (most of them: a structure's fields, a method's
// parameters) are scanned; past a few elements an index of the list's
// positions, hashed by name, keeps long lists linear without copying names.
// Names are never repeated in the list, so the element found is the first
// holder.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "collect/errors.hpp"
#include "collect/records.hpp"
#include "common/fault.hpp"
#include "parser/publisher.hpp"

namespace velmora::collect {

// Fields and parameters report only the repeated name.
inline FidlError duplicate_error(const VariableDeclaration&, VariableDeclaration second) {
    return FidlError::duplicate_field(std::string(second.name));
}

// Every other named record reports a copy of the first holder and the newcomer.
template <class R>
FidlError duplicate_error(const R& first, R second) {
    return FidlError::duplicate(first, std::move(second));
}

template <class R>
class NamedList {
public:
    // Keeps `list` for the adder's lifetime; names already in it count.
    // `expected` records are about to join: room is made for them at once.
    explicit NamedList(std::vector<R>& list, std::size_t expected = 0)
        : list_(list), index_(0, NameHash{&list}, SameName{&list}) {
        list_.reserve(list_.size() + expected);
        if (list_.size() > scan_limit) build_index();
    }
    NamedList(const NamedList&) = delete;
    NamedList& operator=(const NamedList&) = delete;

    Result<void> add(R record) {
        if (const R* first = find(record.name)) {
            return std::unexpected(duplicate_error(*first, std::move(record)));
        }
        list_.push_back(std::move(record));
        if (!index_.empty()) {
            index_.insert(list_.size() - 1);
        } else if (list_.size() > scan_limit) {
            build_index();
        }
        return {};
    }

private:
    static constexpr std::size_t scan_limit = 16;

    // Hash and equality of list positions by the name stored there, and of a
    // name looked up directly.
    struct NameHash {
        using is_transparent = void;
        const std::vector<R>* list;
        std::size_t operator()(std::string_view name) const noexcept {
            return std::hash<std::string_view>()(name);
        }
        std::size_t operator()(std::size_t at) const noexcept { return (*this)((*list)[at].name); }
    };
    struct SameName {
        using is_transparent = void;
        const std::vector<R>* list;
        std::string_view name_at(std::size_t at) const noexcept { return (*list)[at].name; }
        bool operator()(std::size_t a, std::size_t b) const noexcept { return name_at(a) == name_at(b); }
        bool operator()(std::string_view a, std::size_t b) const noexcept { return a == name_at(b); }
        bool operator()(std::size_t a, std::string_view b) const noexcept { return name_at(a) == b; }
    };

    const R* find(std::string_view name) const {
        if (index_.empty()) {
            for (const R& element : list_) {
                if (element.name == name) return &element;
            }
            return nullptr;
        }
        auto found = index_.find(name);
        return found == index_.end() ? nullptr : &list_[*found];
    }

    void build_index() {
        index_.reserve(list_.size() * 2);
        // A name repeated in a list handed in keeps its first holder.
        for (std::size_t at = 0; at < list_.size(); ++at) index_.insert(at);
    }

    std::vector<R>& list_;
    std::unordered_set<std::size_t, NameHash, SameName> index_;
};

// Builds the record of `node` with `build` and adds it to `list`.
template <class R, class Build>
Result<void> build_and_add(NamedList<R>& list, Build build, std::string_view source,
                           const parser::Publisher& tree, parser::NodeIndex node) {
    auto record = build(source, tree, node);
    if (!record) return std::unexpected(std::move(record.error()));
    return list.add(std::move(*record));
}

}  // namespace velmora::collect
