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
    TSequence(std::initializer_list<T> items)
        : store_(items.size() ? std::make_unique<TStore>() : nullptr),
          length_(static_cast<std::uint32_t>(items.size())) {
        if (store_) store_->Items.assign(items);
    }
    TSequence(const TSequence& other)
        : store_(other.store_ ? std::make_unique<TStore>(*other.store_) : nullptr),
          length_(other.length_) {}
    TSequence& operator=(const TSequence& other) {
        if (this != &other) *this = TSequence(other);
        return *this;
    }
    TSequence(TSequence&& other) noexcept
        : store_(std::move(other.store_)), length_(std::exchange(other.length_, 0)) {}
    TSequence& operator=(TSequence&& other) noexcept {
        store_ = std::move(other.store_);
        length_ = std::exchange(other.length_, 0);
        return *this;
    }

    std::int32_t Length() const { return static_cast<std::int32_t>(length_); }

    T& operator[](std::int64_t i) {
        Check(i);
        Materialize();
        return store_->Items[static_cast<std::size_t>(i)];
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
        if (!store_) store_ = std::make_unique<TStore>();
        auto& items = store_->Items;
        auto& sparse = store_->Sparse;
        if (k < items.size()) {
            items[k] = std::move(value);
        } else if (k == items.size() && sparse.empty()) {
            items.push_back(std::move(value));
        } else {
            auto place = std::lower_bound(sparse.begin(), sparse.end(), k, IndexLess);
            if (place != sparse.end() && place->first == k)
                place->second = std::move(value);
            else
                sparse.emplace(place, k, std::move(value));
        }
    }

    // Keeps the first min(Length, n) elements; new ones are default values.
    // A negative n empties the sequence.
    void Resize(std::int64_t n) {
        if (n > std::numeric_limits<std::int32_t>::max())
            throw std::length_error("TSequence::Resize");
        length_ = n > 0 ? static_cast<std::uint32_t>(n) : 0;
        if (!store_) return;
        auto& items = store_->Items;
        auto& sparse = store_->Sparse;
        if (items.size() > length_) items.resize(length_);
        sparse.erase(std::lower_bound(sparse.begin(), sparse.end(), length_, IndexLess),
                     sparse.end());
        if (items.empty() && sparse.empty() && items.capacity() == 0) store_.reset();
    }
    void Grow() { Resize(static_cast<std::int64_t>(length_) + 1); }
    void Shrink() {
        if (length_ > 0) Resize(static_cast<std::int64_t>(length_) - 1);
    }
    void Append(T item) {
        if (length_ >= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
            throw std::length_error("TSequence::Append");
        Materialize();
        if (!store_) store_ = std::make_unique<TStore>();
        store_->Items.push_back(std::move(item));
        ++length_;
    }
    void Reserve(std::size_t n) {
        if (n == 0) return;
        if (!store_) store_ = std::make_unique<TStore>();
        store_->Items.reserve(n);
    }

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
        return store_ ? store_->Items.begin() : typename std::vector<T>::iterator();
    }
    auto end() {
        Materialize();
        return store_ ? store_->Items.end() : typename std::vector<T>::iterator();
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
    // Held apart, so that a sequence nobody has set an element of (the
    // answers a question merely claims) is a length and an empty pointer.
    struct TStore {
        std::vector<T> Items;  // the leading elements that have a place
        TSparse Sparse;        // elements set behind them, by index
    };

    static bool IndexLess(const std::pair<std::size_t, T>& entry, std::size_t index) {
        return entry.first < index;
    }
    static const T& Default() {
        static const T value{};
        return value;
    }
    const T& At(std::size_t i) const {
        if (!store_) return Default();
        if (i < store_->Items.size()) return store_->Items[i];
        const auto& sparse = store_->Sparse;
        if (!sparse.empty()) {
            auto place = std::lower_bound(sparse.begin(), sparse.end(), i, IndexLess);
            if (place != sparse.end() && place->first == i) return place->second;
        }
        return Default();
    }
    void Materialize() {
        if (length_ == 0 || (store_ && store_->Items.size() == length_)) return;
        if (!store_) store_ = std::make_unique<TStore>();
        auto& items = store_->Items;
        items.resize(length_);
        for (auto& [index, value] : store_->Sparse) items[index] = std::move(value);
        TSparse().swap(store_->Sparse);
    }
    void Check(std::int64_t i) const {
        if (i < 0 || i >= static_cast<std::int64_t>(length_))
            throw EIndexError(i, static_cast<std::int64_t>(length_));
    }

    std::unique_ptr<TStore> store_;
    std::uint32_t length_ = 0;
};

}  // namespace kvelta
