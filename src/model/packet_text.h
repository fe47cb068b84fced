#pragma once
// A question's texts (Windows-1251 bytes) in eight bytes each. A package of
// half a million questions must fit in little more than its file, and a
// std::string costs 32 bytes even when empty, four of them per question.
// Texts of up to six bytes ("0", "1,3", an empty help reference) live inside
// the eight bytes; longer ones in one block holding their length and bytes.
// Reads go through std::string_view; the members a std::string user needs
// are here, so the fields read and write as strings did.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <string_view>

namespace kvelta {

class TPacketText {
public:
    TPacketText() noexcept { SetEmpty(); }
    TPacketText(std::string_view text) { Assign(text); }
    TPacketText(const std::string& text) { Assign(text); }
    TPacketText(const char* text) { Assign(std::string_view(text)); }
    TPacketText(const TPacketText& other) { Assign(other.View()); }
    TPacketText(TPacketText&& other) noexcept {
        std::memcpy(raw_, other.raw_, sizeof raw_);
        other.SetEmpty();
    }
    ~TPacketText() { Release(); }

    TPacketText& operator=(const TPacketText& other) {
        if (this != &other) *this = other.View();
        return *this;
    }
    TPacketText& operator=(TPacketText&& other) noexcept {
        if (this != &other) {
            Release();
            std::memcpy(raw_, other.raw_, sizeof raw_);
            other.SetEmpty();
        }
        return *this;
    }
    TPacketText& operator=(std::string_view text) {
        TPacketText copy(text);  // the text may lie inside this one
        return *this = std::move(copy);
    }
    TPacketText& operator=(const std::string& text) { return *this = std::string_view(text); }
    TPacketText& operator=(const char* text) { return *this = std::string_view(text); }

    // A text made in place by `fill(char* out)`, which writes at most
    // `capacity` bytes and returns how many it wrote: a decoded text of a
    // hundred megabytes is never held twice.
    template <typename Fill>
    static TPacketText Build(std::size_t capacity, Fill&& fill) {
        TPacketText text;
        if (capacity <= kInlineMax) {
            char buffer[kInlineMax];
            const std::size_t written = fill(buffer);
            const std::size_t size = written < capacity ? written : capacity;
            text.Assign(std::string_view(buffer, size));
            return text;
        }
        TBlock* block = Allocate(capacity);
        const std::size_t size = fill(block->Bytes());
        if (size <= kInlineMax) {
            text.Assign(std::string_view(block->Bytes(), size));
            std::free(block);
            return text;
        }
        if (size < capacity) {
            // Shrinking keeps the block where it is.
            if (void* smaller = std::realloc(block, sizeof(TBlock) + size + 1))
                block = static_cast<TBlock*>(smaller);
        }
        block->Size = size;
        block->Bytes()[size] = '\0';
        std::memcpy(text.raw_, &block, sizeof block);
        return text;
    }

    std::size_t size() const noexcept { return Inline() ? Byte0() >> 1 : Block()->Size; }
    std::size_t length() const noexcept { return size(); }
    bool empty() const noexcept { return size() == 0; }
    const char* data() const noexcept { return Inline() ? raw_ + 1 : Block()->Bytes(); }
    const char* c_str() const noexcept { return data(); }
    char operator[](std::size_t i) const noexcept { return data()[i]; }
    char front() const noexcept { return data()[0]; }
    char back() const noexcept { return data()[size() - 1]; }
    const char* begin() const noexcept { return data(); }
    const char* end() const noexcept { return data() + size(); }

    std::string_view View() const noexcept { return {data(), size()}; }
    std::string str() const { return std::string(View()); }
    operator std::string_view() const noexcept { return View(); }
    operator std::string() const { return str(); }

    std::size_t find(std::string_view what, std::size_t from = 0) const noexcept {
        return View().find(what, from);
    }
    std::size_t find(char c, std::size_t from = 0) const noexcept { return View().find(c, from); }
    std::string substr(std::size_t from, std::size_t count = std::string::npos) const {
        return std::string(View().substr(from, count));
    }

    void clear() noexcept {
        Release();
        SetEmpty();
    }
    TPacketText& operator+=(std::string_view more) {
        std::string joined(View());
        joined.append(more);
        return *this = std::string_view(joined);
    }
    TPacketText& operator+=(char c) { return *this += std::string_view(&c, 1); }

    friend bool operator==(const TPacketText& a, const TPacketText& b) noexcept {
        return a.View() == b.View();
    }
    friend bool operator==(const TPacketText& a, std::string_view b) noexcept {
        return a.View() == b;
    }
    friend bool operator==(const TPacketText& a, const std::string& b) noexcept {
        return a.View() == b;
    }
    friend bool operator==(const TPacketText& a, const char* b) noexcept { return a.View() == b; }
    friend std::strong_ordering operator<=>(const TPacketText& a, const TPacketText& b) noexcept {
        return a.View() <=> b.View();
    }
    friend std::string operator+(const TPacketText& a, std::string_view b) {
        std::string joined(a.View());
        joined.append(b);
        return joined;
    }
    friend std::string operator+(std::string_view a, const TPacketText& b) {
        std::string joined(a);
        joined.append(b.View());
        return joined;
    }
    friend std::string operator+(const std::string& a, const TPacketText& b) {
        return std::string_view(a) + b;
    }
    friend std::string operator+(const char* a, const TPacketText& b) {
        return std::string_view(a) + b;
    }
    friend std::ostream& operator<<(std::ostream& out, const TPacketText& text) {
        return out << text.View();
    }

private:
    // Byte 0 odd: the text is inline, byte 0 holds twice its length plus
    // one and the bytes follow, ended by a zero. Byte 0 even: the eight bytes
    // are the address of a block (aligned, so its lowest bit is clear).
    static constexpr std::size_t kInlineMax = 6;
    struct TBlock {
        std::size_t Size;
        const char* Bytes() const noexcept { return reinterpret_cast<const char*>(this + 1); }
        char* Bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
    };
    static_assert(sizeof(void*) == 8, "TPacketText keeps an address in eight bytes");

    unsigned char Byte0() const noexcept { return static_cast<unsigned char>(raw_[0]); }
    bool Inline() const noexcept { return (Byte0() & 1) != 0; }
    TBlock* Block() const noexcept {
        TBlock* block;
        std::memcpy(&block, raw_, sizeof block);
        return block;
    }
    void SetEmpty() noexcept {
        std::memset(raw_, 0, sizeof raw_);
        raw_[0] = 1;
    }
    void Release() noexcept {
        if (!Inline()) std::free(Block());
    }
    static TBlock* Allocate(std::size_t size) {
        // malloc aligns to 16 bytes, so the address's lowest bit is clear.
        void* block = std::malloc(sizeof(TBlock) + size + 1);
        if (block == nullptr) throw std::bad_alloc();
        return static_cast<TBlock*>(block);
    }
    // Only on an object holding nothing to release.
    void Assign(std::string_view text) {
        if (text.size() <= kInlineMax) {
            std::memset(raw_, 0, sizeof raw_);
            raw_[0] = static_cast<char>((text.size() << 1) | 1);
            if (!text.empty()) std::memcpy(raw_ + 1, text.data(), text.size());
            return;
        }
        TBlock* block = Allocate(text.size());
        block->Size = text.size();
        std::memcpy(block->Bytes(), text.data(), text.size());
        block->Bytes()[text.size()] = '\0';
        std::memcpy(raw_, &block, sizeof block);
    }

    alignas(8) char raw_[8];
};

}  // namespace kvelta
