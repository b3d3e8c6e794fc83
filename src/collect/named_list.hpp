// The duplicate-name rule: a record joins a list only when no element there
// has its name. A hash set of the names answers the common "no match" case,
// so long lists stay linear; only a hit scans the list, to report the first
// element with that name.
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
    return FidlError::duplicate_field(std::move(second.name));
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
    explicit NamedList(std::vector<R>& list) : list_(list) {
        names_.reserve(list.size());
        for (const R& element : list) names_.insert(element.name);
    }

    Result<void> add(R record) {
        if (names_.contains(record.name)) {
            for (const R& element : list_) {
                if (element.name == record.name) {
                    return std::unexpected(duplicate_error(element, std::move(record)));
                }
            }
            fault("name set and list disagree");
        }
        names_.insert(record.name);
        list_.push_back(std::move(record));
        return {};
    }

private:
    std::vector<R>& list_;
    std::unordered_set<std::string> names_;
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
