#pragma once
// The model's sequences: value semantics, bounds-checked access that raises an
// index error carrying the index and the length, and resizing that keeps the
// leading elements.
//
// Elements nobody has set cost nothing: a sequence resized to n holds only
// its length until an element is written. A file may claim dozens of answers
// per question without holding them, and the model must grow with what the
// file holds, not with what it claims. Reading through a const sequence
// never allocates; the first access that may write (non-const element
// access or iteration, Append) gives every element a place of its own, so
// references behave as they would with a plain vector.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/errors.h"

namespace kvelta {

template <typename T>
class TSequence {
public:
    TSequence() = default;
    TSequence(std::initializer_list<T> items) : items_(items), length_(items_.size()) {}
    TSequence(const TSequence& other)
        : items_(other.items_),
          sparse_(other.sparse_ ? std::make_unique<TSparse>(*other.sparse_) : nullptr),
          length_(other.length_) {}
    TSequence& operator=(const TSequence& other) {
        if (this != &other) *this = TSequence(other);
        return *this;
    }
    TSequence(TSequence&& other) noexcept
        : items_(std::move(other.items_)),
          sparse_(std::move(other.sparse_)),
          length_(std::exchange(other.length_, 0)) {}
    TSequence& operator=(TSequence&& other) noexcept {
        items_ = std::move(other.items_);
        sparse_ = std::move(other.sparse_);
        length_ = std::exchange(other.length_, 0);
        return *this;
    }

    std::int32_t Length() const { return static_cast<std::int32_t>(length_); }

    T& operator[](std::int64_t i) {
        Check(i);
        Materialize();
        return items_[static_cast<std::size_t>(i)];
    }
    const T& operator[](std::int64_t i) const {
        Check(i);
        return At(static_cast<std::size_t>(i));
    }

    // Writes element i without giving the elements before it a place: for
    // readers that fill a few elements of a long sequence.
    void Set(std::int64_t i, T value) {
        Check(i);
        const auto k = static_cast<std::size_t>(i);
        if (k < items_.size()) {
            items_[k] = std::move(value);
        } else if (k == items_.size() && !sparse_) {
            items_.push_back(std::move(value));
        } else {
            if (!sparse_) sparse_ = std::make_unique<TSparse>();
            auto place = std::lower_bound(sparse_->begin(), sparse_->end(), k, IndexLess);
            if (place != sparse_->end() && place->first == k)
                place->second = std::move(value);
            else
                sparse_->emplace(place, k, std::move(value));
        }
    }

    // Keeps the first min(Length, n) elements; new ones are default values.
    // A negative n empties the sequence.
    void Resize(std::int64_t n) {
        if (n > std::numeric_limits<std::int32_t>::max())
            throw std::length_error("TSequence::Resize");
        length_ = n > 0 ? static_cast<std::size_t>(n) : 0;
        if (items_.size() > length_) items_.resize(length_);
        if (sparse_) {
            sparse_->erase(std::lower_bound(sparse_->begin(), sparse_->end(), length_, IndexLess),
                           sparse_->end());
            if (sparse_->empty()) sparse_.reset();
        }
    }
    void Grow() { Resize(static_cast<std::int64_t>(length_) + 1); }
    void Shrink() {
        if (length_ > 0) Resize(static_cast<std::int64_t>(length_) - 1);
    }
    void Append(T item) {
        Materialize();
        items_.push_back(std::move(item));
        ++length_;
    }
    void Reserve(std::size_t n) { items_.reserve(n); }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        const_iterator(const TSequence* sequence, std::size_t index)
            : sequence_(sequence), index_(index) {}
        reference operator*() const { return sequence_->At(index_); }
        pointer operator->() const { return &sequence_->At(index_); }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }

    private:
        const TSequence* sequence_ = nullptr;
        std::size_t index_ = 0;
    };

    auto begin() {
        Materialize();
        return items_.begin();
    }
    auto end() {
        Materialize();
        return items_.end();
    }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, length_}; }

    bool operator==(const TSequence& other) const {
        if (length_ != other.length_) return false;
        for (std::size_t i = 0; i < length_; ++i)
            if (!(At(i) == other.At(i))) return false;
        return true;
    }

private:
    using TSparse = std::vector<std::pair<std::size_t, T>>;

    static bool IndexLess(const std::pair<std::size_t, T>& entry, std::size_t index) {
        return entry.first < index;
    }
    static const T& Default() {
        static const T value{};
        return value;
    }
    const T& At(std::size_t i) const {
        if (i < items_.size()) return items_[i];
        if (sparse_) {
            auto place = std::lower_bound(sparse_->begin(), sparse_->end(), i, IndexLess);
            if (place != sparse_->end() && place->first == i) return place->second;
        }
        return Default();
    }
    void Materialize() {
        if (items_.size() == length_) return;
        items_.resize(length_);
        if (sparse_) {
            for (auto& [index, value] : *sparse_) items_[index] = std::move(value);
            sparse_.reset();
        }
    }
    void Check(std::int64_t i) const {
        if (i < 0 || i >= static_cast<std::int64_t>(length_))
            throw EIndexError(i, static_cast<std::int64_t>(length_));
    }

    std::vector<T> items_;            // the leading elements that have a place
    std::unique_ptr<TSparse> sparse_;  // elements set behind them, by index
    std::size_t length_ = 0;
};

}  // namespace kvelta
