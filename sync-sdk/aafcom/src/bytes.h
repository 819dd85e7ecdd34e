// Little-endian value encoding of stored AAF properties.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "aafcom/aafTypes.h"

namespace aafcom {

using Bytes = std::vector<std::uint8_t>;

// Room for extra more bytes, growing geometrically like the vector itself would.
inline void grow(Bytes& b, std::size_t extra) {
    if (b.capacity() - b.size() < extra) b.reserve(std::max(b.size() + extra, 2 * b.capacity()));
}

// Each value grows the buffer once: building values byte by byte would reallocate
// small buffers again and again.
template <std::size_t N>
inline void putLittleEndian(Bytes& b, std::uint64_t v) {
    std::uint8_t raw[N];
    for (std::size_t i = 0; i < N; ++i) raw[i] = static_cast<std::uint8_t>(v >> (8 * i));
    b.insert(b.end(), raw, raw + N);
}
inline void putU8(Bytes& b, std::uint8_t v) { b.push_back(v); }
inline void putU16(Bytes& b, std::uint16_t v) { putLittleEndian<2>(b, v); }
inline void putU32(Bytes& b, std::uint32_t v) { putLittleEndian<4>(b, v); }
inline void putU64(Bytes& b, std::uint64_t v) { putLittleEndian<8>(b, v); }
inline void putAuid(Bytes& b, const aafUID_t& id) {
    grow(b, 16);
    putU32(b, id.Data1);
    putU16(b, id.Data2);
    putU16(b, id.Data3);
    b.insert(b.end(), id.Data4, id.Data4 + 8);
}
inline void putMobId(Bytes& b, const aafMobID_t& id) {
    grow(b, 32);
    b.insert(b.end(), id.SMPTELabel, id.SMPTELabel + 12);
    b.push_back(id.length);
    b.push_back(id.instanceHigh);
    b.push_back(id.instanceMid);
    b.push_back(id.instanceLow);
    putAuid(b, id.material);
}
inline void putRational(Bytes& b, const aafRational_t& r) {
    grow(b, 8);
    putU32(b, static_cast<std::uint32_t>(r.numerator));
    putU32(b, static_cast<std::uint32_t>(r.denominator));
}

// One code point as UTF-16LE; invalid code points become U+FFFD.
inline void putCodePoint(Bytes& b, std::uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp >= 0x10000) {
        cp -= 0x10000;
        putU16(b, static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
        putU16(b, static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        putU16(b, static_cast<std::uint16_t>(cp));
    }
}
// A wide string as UTF-16LE with its terminator.
inline void putWide(Bytes& b, const aafCharacter* s) {
    grow(b, 2 * (std::char_traits<aafCharacter>::length(s) + 1));
    for (; *s != 0; ++s) putCodePoint(b, static_cast<std::uint32_t>(*s));
    putU16(b, 0);
}
// An ASCII name as UTF-16LE with its terminator.
inline void putAscii(Bytes& b, std::string_view s) {
    grow(b, 2 * (s.size() + 1));
    for (char c : s) putU16(b, static_cast<std::uint8_t>(c));
    putU16(b, 0);
}

// A stored property value. Nearly all are numbers, identifiers, references or mob IDs of
// at most 32 bytes, kept inside the value; longer ones live on the heap.
class Value {
public:
    Value() = default;
    Value(const Value& other) { assign(other.data(), other.size()); }
    Value(Value&& other) noexcept { take(other); }
    Value& operator=(const Value& other) {
        if (this != &other) assign(other.data(), other.size());
        return *this;
    }
    Value& operator=(Value&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    ~Value() { release(); }

    void assign(const std::uint8_t* bytes, std::size_t size) {
        if (size <= kInline) {
            std::uint8_t copy[kInline];  // bytes may lie inside this value
            if (size > 0) std::memcpy(copy, bytes, size);
            release();
            if (size > 0) std::memcpy(inline_, copy, size);
        } else {
            auto* heap = new std::uint8_t[size];
            std::memcpy(heap, bytes, size);
            release();
            heap_ = heap;
        }
        size_ = static_cast<std::uint32_t>(size);
    }
    const std::uint8_t* data() const { return size_ > kInline ? heap_ : inline_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::uint8_t* begin() const { return data(); }
    const std::uint8_t* end() const { return data() + size_; }
    std::uint8_t operator[](std::size_t i) const { return data()[i]; }

    friend bool operator==(const Value& a, const Value& b) {
        return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data(), b.data(), a.size_) == 0);
    }
    friend bool operator<(const Value& a, const Value& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    static constexpr std::size_t kInline = 32;
    void release() {
        if (size_ > kInline) delete[] heap_;
        size_ = 0;
    }
    void take(Value& other) {
        size_ = other.size_;
        if (size_ > kInline) {
            heap_ = other.heap_;
        } else if (size_ > 0) {
            std::memcpy(inline_, other.inline_, size_);
        }
        other.size_ = 0;
    }

    union {
        std::uint8_t inline_[kInline];
        std::uint8_t* heap_;
    };
    std::uint32_t size_ = 0;
};

template <typename Container>
std::int64_t readI64(const Container& b) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8 && i < b.size(); ++i) v |= std::uint64_t(b[i]) << (8 * i);
    return static_cast<std::int64_t>(v);
}

}  // namespace aafcom
