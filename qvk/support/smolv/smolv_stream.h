#pragma once
// Byte-level pieces of the SMOL-V stream: little-endian words, variable-length
// integers (7 payload bits per byte, low bits first, high bit set while more
// bytes follow, at most 5 bytes for 32 bits) and the zig-zag mapping that keeps
// small negative differences small. Readers never step past their end and
// refuse a varint that is cut off or wider than 32 bits.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace smolv::detail {

inline uint32_t load_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void store_u32(uint8_t* p, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<uint8_t>(v >> (8 * k));
}

inline uint32_t zigzag_encode(uint32_t difference) {
    const auto d = static_cast<int32_t>(difference);
    return (difference << 1) ^ static_cast<uint32_t>(d >> 31);
}

inline uint32_t zigzag_decode(uint32_t v) {
    return (v >> 1) ^ (0u - (v & 1u));
}

// Appends to a byte vector.
struct ByteSink {
    std::vector<uint8_t>& bytes;

    void put_byte(uint32_t b) { bytes.push_back(static_cast<uint8_t>(b)); }
    void put_u32(uint32_t v) {
        for (int k = 0; k < 4; ++k)
            put_byte(v >> (8 * k));
    }
    void put_varint(uint32_t v) {
        while (v > 0x7F) {
            put_byte((v & 0x7F) | 0x80);
            v >>= 7;
        }
        put_byte(v);
    }
};

// Reads a byte range front to back.
struct ByteSource {
    const uint8_t* at;
    const uint8_t* end;

    bool empty() const { return at >= end; }
    bool get_byte(uint32_t& v) {
        if (at >= end) return false;
        v = *at++;
        return true;
    }
    bool get_u32(uint32_t& v) {
        if (end - at < 4) return false;
        v = load_u32(at);
        at += 4;
        return true;
    }
    bool get_varint(uint32_t& v) {
        v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            if (at >= end) return false;
            const uint32_t b = *at++;
            if (shift == 28 && (b & 0xF0)) return false; // bits past 32, or a sixth byte
            v |= (b & 0x7F) << shift;
            if (!(b & 0x80)) return true;
        }
        return false;
    }
};

// Writes words into a caller's buffer of fixed size.
struct WordSink {
    uint8_t* out;
    size_t capacity; // in words
    size_t count = 0;

    bool put(uint32_t w) {
        if (count >= capacity) return false;
        store_u32(out + 4 * count, w);
        ++count;
        return true;
    }
};

// A SPIR-V module seen as words, whatever the alignment of its bytes.
struct WordView {
    const uint8_t* bytes;
    size_t count;

    uint32_t operator[](size_t i) const { return load_u32(bytes + 4 * i); }
};

} // namespace smolv::detail
