// Records waiting for their list. A builder stages the members of a record
// as it reads the record's children, then copies them into the arena at
// their exact count once the record is complete. The members of a large
// record (an interface) lie far apart in the tree, so counting them first
// would be a second pass over the tree, and a slow one; staged, the tree is
// read once, and the staging area stays warm in the cache. Records nest,
// so each kind of record is staged on a stack of its own: the members of
// the record being built are the top of their stack.
#pragma once

#include <cstddef>
#include <cstring>
#include <tuple>
#include <vector>

#include "collect/record_arena.hpp"
#include "collect/record_list.hpp"
#include "collect/records.hpp"

namespace velmora::collect {

class Staging {
public:
    template <class T>
    std::vector<T>& stack() noexcept {
        return std::get<std::vector<T>>(stacks_);
    }

    // Gives back the room of any stack larger than `kept_bytes`; the others
    // stay for the next build on this thread.
    void trim() noexcept {
        std::apply([](auto&... stacks) { (trim(stacks), ...); }, stacks_);
    }

    // Bytes held by the stacks, used or not.
    std::size_t reserved_bytes() const noexcept {
        return std::apply([](const auto&... stacks) { return (std::size_t{0} + ... + held(stacks)); },
                          stacks_);
    }

    // Stacks may keep this much each between builds.
    static constexpr std::size_t kept_bytes = std::size_t{32} << 10;

private:
    template <class T>
    static std::size_t held(const std::vector<T>& stack) noexcept {
        return stack.capacity() * sizeof(T);
    }
    template <class T>
    static void trim(std::vector<T>& stack) noexcept {
        stack.clear();
        if (stack.capacity() * sizeof(T) > kept_bytes) {
            std::vector<T>().swap(stack);
        }
    }

    std::tuple<std::vector<Interface>, std::vector<TypeCollection>, std::vector<ImportNamespace>,
               std::vector<ImportModel>, std::vector<Attribute>, std::vector<Method>, std::vector<Structure>,
               std::vector<TypeDef>, std::vector<Enumeration>, std::vector<EnumValue>,
               std::vector<VariableDeclaration>>
        stacks_;
};

// The staging area of the calling thread; builds on one thread never overlap.
Staging& thread_staging() noexcept;

// The members of one record, on top of their stack until `finish` copies
// them into the arena; whatever is left is taken off when it goes.
template <class T>
class StagedList {
public:
    using value_type = T;

    explicit StagedList(Staging& staging) : stack_(staging.stack<T>()), base_(stack_.size()) {}
    // Continues `list`: its values come first.
    StagedList(Staging& staging, List<T> list) : StagedList(staging) {
        stack_.insert(stack_.end(), list.begin(), list.end());
    }
    StagedList(const StagedList&) = delete;
    StagedList& operator=(const StagedList&) = delete;
    ~StagedList() { stack_.resize(base_); }

    std::size_t size() const noexcept { return stack_.size() - base_; }
    const T& operator[](std::size_t index) const noexcept { return stack_[base_ + index]; }
    const T& back() const noexcept { return stack_.back(); }
    const T* begin() const noexcept { return stack_.data() + base_; }
    const T* end() const noexcept { return stack_.data() + stack_.size(); }
    void reserve(std::size_t) noexcept {}
    void push_back(const T& value) { stack_.push_back(value); }

    // The members, copied into the arena; the stack is left as it was found.
    List<T> finish(RecordArena& arena) {
        const std::size_t count = size();
        T* placed = arena.allocate<T>(count);
        if (count != 0) {
            std::memcpy(static_cast<void*>(placed), begin(), count * sizeof(T));
        }
        stack_.resize(base_);
        return {placed, count};
    }

private:
    std::vector<T>& stack_;
    std::size_t base_;
};

}  // namespace velmora::collect

namespace velmora::collect {

// Where a build puts its records: the file's arena, through the thread's
// staging area.
struct BuildMemory {
    RecordArena& arena;
    Staging& staging;
};

}  // namespace velmora::collect
