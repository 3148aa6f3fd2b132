// Bit masks over 64 bytes at a time, one bit a byte (bit i for byte i), made
// with the compiler's portable vector extensions (SSE2 on x86-64, NEON on
// ARM): which bytes are one of a few stop bytes, which are white space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/vector_lanes.h"

// Up to five bytes to stop at, each repeated over a vector; unused places
// repeat the first byte.
struct stop_bytes {
    unsigned char byte[5];
    byte_vector vector[5];
    int count;  // how many of them differ
};

inline stop_bytes make_stop_bytes(const unsigned char* bytes, int count)
{
    stop_bytes stops{};
    stops.count = count;
    for (int i = 0; i < 5; ++i) {
        stops.byte[i] = bytes[i < count ? i : 0];
        stops.vector[i] = broadcast(stops.byte[i]);
    }
    return stops;
}

template <int count>
std::uint64_t stop_byte_mask_of(const unsigned char* bytes, const stop_bytes& stops)
{
    std::uint64_t bits = 0;
    for (int part = 0; part < 4; ++part) {
        const byte_vector v = load_vector(bytes + 16 * part);
        byte_vector hit = (byte_vector)(v == stops.vector[0]);
        for (int k = 1; k < count; ++k) hit |= (byte_vector)(v == stops.vector[k]);
        bits |= lane_bits(hit) << (16 * part);
    }
    return bits;
}

// The bytes of the 64 at `bytes` that are one of the stop bytes.
inline std::uint64_t stop_byte_mask(const unsigned char* bytes, const stop_bytes& stops)
{
    switch (stops.count) {
    case 1: return stop_byte_mask_of<1>(bytes, stops);
    case 2: return stop_byte_mask_of<2>(bytes, stops);
    case 3: return stop_byte_mask_of<3>(bytes, stops);
    case 4: return stop_byte_mask_of<4>(bytes, stops);
    default: return stop_byte_mask_of<5>(bytes, stops);
    }
}

// The bytes of the 64 at `bytes` that are white space: 0x09, 0x0B, 0x0C, 0x0E to 0x20.
inline std::uint64_t white_space_mask(const unsigned char* bytes)
{
    const byte_vector low = broadcast(0x09), high = broadcast(0x20), lf = broadcast(0x0A), cr = broadcast(0x0D);
    std::uint64_t bits = 0;
    for (int part = 0; part < 4; ++part) {
        const byte_vector v = load_vector(bytes + 16 * part);
        const byte_vector white = (byte_vector)((v >= low) & (v <= high) & (v != lf) & (v != cr));
        bits |= lane_bits(white) << (16 * part);
    }
    return bits;
}
