// The lists of the model: read-only runs of values placed in the model's
// arena. A list is a view (where its values start, how many there are), so
// records stay plain values that need no destructor and copy in a few bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <ranges>
#include <type_traits>

#include "collect/record_arena.hpp"
#include "common/fault.hpp"

namespace velmora::collect {

template <class T>
class List {
public:
    using value_type = T;
    using iterator = const T*;
    using const_iterator = const T*;

    List() noexcept = default;
    List(const T* data, std::size_t size) noexcept : data_(data), size_(size) {}

    const T* begin() const noexcept { return data_; }
    const T* end() const noexcept { return data_ + size_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const T& operator[](std::size_t index) const noexcept { return data_[index]; }
    const T& at(std::size_t index) const {
        expect(index < size_, "list index out of range");
        return data_[index];
    }
    const T& back() const noexcept { return data_[size_ - 1]; }

    // Equal to any range of the same values, element by element.
    template <std::ranges::input_range R>
    friend bool operator==(const List& list, const R& other) {
        return std::ranges::equal(list, other);
    }

private:
    const T* data_ = nullptr;
    std::size_t size_ = 0;
};

// Fills a list whose room is taken from the arena at once, its size known
// beforehand (from the child counts of a node).
template <class T>
class ListBuilder {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    using value_type = T;

    ListBuilder(RecordArena& arena, std::size_t capacity)
        : arena_(arena), data_(arena.allocate<T>(capacity)), capacity_(capacity) {}
    ListBuilder(const ListBuilder&) = delete;
    ListBuilder& operator=(const ListBuilder&) = delete;

    void push_back(const T& value) {
        if (size_ == capacity_) {
            grow(capacity_ < 4 ? 4 : 2 * capacity_);
        }
        std::construct_at(data_ + size_, value);
        ++size_;
    }

    List<T> list() const noexcept { return {data_, size_}; }

private:
    // More values than were announced move the list.
    void grow(std::size_t count) {
        T* moved = arena_.allocate<T>(count);
        if (size_ != 0) {
            std::memcpy(static_cast<void*>(moved), data_, size_ * sizeof(T));
        }
        data_ = moved;
        capacity_ = count;
    }

    RecordArena& arena_;
    T* data_;
    std::size_t size_ = 0;
    std::size_t capacity_;
};

}  // namespace velmora::collect
