// Searches for the next byte that can change the automaton's state, sixteen
// bytes at a time with the compiler's portable vector extensions (SSE2 on
// x86-64, NEON on ARM), with a byte loop for the tail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "byte_search.h assumes a little-endian target"
#endif

// Up to five bytes to stop at; unused places repeat the first byte.
struct stop_bytes {
    unsigned char byte[5];
};

namespace byte_search_detail {

typedef unsigned char byte_vector __attribute__((vector_size(16)));

inline byte_vector load(const unsigned char* at)
{
    byte_vector v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// The lowest byte position whose lane is set in a comparison mask, or 16.
inline int first_set_lane(byte_vector mask)
{
    std::uint64_t low, high;
    std::memcpy(&low, &mask, 8);
    std::memcpy(&high, reinterpret_cast<const char*>(&mask) + 8, 8);
    if (low) return __builtin_ctzll(low) / 8;
    if (high) return 8 + __builtin_ctzll(high) / 8;
    return 16;
}

inline int last_set_lane(byte_vector mask)
{
    std::uint64_t low, high;
    std::memcpy(&low, &mask, 8);
    std::memcpy(&high, reinterpret_cast<const char*>(&mask) + 8, 8);
    if (high) return 15 - __builtin_clzll(high) / 8;
    if (low) return 7 - __builtin_clzll(low) / 8;
    return -1;
}

}  // namespace byte_search_detail

// The first byte in [at, end) that is one of the stop bytes, or end.
inline const unsigned char* find_stop_byte(const unsigned char* at, const unsigned char* end, const stop_bytes& stops)
{
    using namespace byte_search_detail;
    const byte_vector b0 = byte_vector{} + stops.byte[0], b1 = byte_vector{} + stops.byte[1],
                      b2 = byte_vector{} + stops.byte[2], b3 = byte_vector{} + stops.byte[3],
                      b4 = byte_vector{} + stops.byte[4];
    while (end - at >= 16) {
        const byte_vector v = load(at);
        const byte_vector hit = (byte_vector)((v == b0) | (v == b1) | (v == b2) | (v == b3) | (v == b4));
        const int lane = first_set_lane(hit);
        if (lane < 16) return at + lane;
        at += 16;
    }
    for (; at < end; ++at) {
        const unsigned char c = *at;
        if (c == stops.byte[0] || c == stops.byte[1] || c == stops.byte[2] || c == stops.byte[3] ||
            c == stops.byte[4])
            return at;
    }
    return end;
}

// The last occurrence of byte in [begin, end), or nullptr.
inline const unsigned char* find_last_byte(const unsigned char* begin, const unsigned char* end, unsigned char byte)
{
    using namespace byte_search_detail;
    const byte_vector b = byte_vector{} + byte;
    while (end - begin >= 16) {
        const byte_vector hit = (byte_vector)(load(end - 16) == b);
        const int lane = last_set_lane(hit);
        if (lane >= 0) return end - 16 + lane;
        end -= 16;
    }
    while (end > begin) {
        --end;
        if (*end == byte) return end;
    }
    return nullptr;
}
