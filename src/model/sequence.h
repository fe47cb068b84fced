#pragma once
// The model's sequences: value semantics, bounds-checked access that raises an
// index error carrying the index and the length, and resizing that keeps the
// leading elements.

#include <cstdint>
#include <vector>

#include "platform/errors.h"

namespace kvelta {

template <typename T>
class TSequence {
public:
    TSequence() = default;
    TSequence(std::initializer_list<T> items) : items_(items) {}

    std::int32_t Length() const { return static_cast<std::int32_t>(items_.size()); }

    T& operator[](std::int64_t i) {
        Check(i);
        return items_[static_cast<std::size_t>(i)];
    }
    const T& operator[](std::int64_t i) const {
        Check(i);
        return items_[static_cast<std::size_t>(i)];
    }

    // Keeps the first min(Length, n) elements; new ones are default values.
    // A negative n empties the sequence.
    void Resize(std::int64_t n) { items_.resize(n > 0 ? static_cast<std::size_t>(n) : 0); }
    void Grow() { items_.emplace_back(); }
    void Shrink() {
        if (!items_.empty()) items_.pop_back();
    }
    void Append(T item) { items_.push_back(std::move(item)); }
    void Reserve(std::size_t n) { items_.reserve(n); }

    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    bool operator==(const TSequence&) const = default;

private:
    void Check(std::int64_t i) const {
        if (i < 0 || i >= static_cast<std::int64_t>(items_.size()))
            throw EIndexError(i, static_cast<std::int64_t>(items_.size()));
    }
    std::vector<T> items_;
};

}  // namespace kvelta
