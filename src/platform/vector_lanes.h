// Sixteen-byte vectors through the compiler's portable vector extensions,
// and the one operation whose best form depends on the processor: turning a
// comparison result into one bit per lane.
#pragma once

#include <cstdint>
#include <cstring>

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "vector_lanes.h assumes a little-endian target"
#endif

typedef unsigned char byte_vector __attribute__((vector_size(16)));

inline byte_vector broadcast(unsigned char byte) { return byte_vector{} + byte; }

inline byte_vector load_vector(const unsigned char* at)
{
    byte_vector v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// One bit per lane of a comparison result (lanes all ones or all zeros),
// lane 0 lowest, in plain integer arithmetic.
inline std::uint64_t lane_bits_portable(byte_vector mask)
{
    std::uint64_t low, high;
    std::memcpy(&low, &mask, 8);
    std::memcpy(&high, reinterpret_cast<const char*>(&mask) + 8, 8);
    // Gathers the low bit of each byte into the top byte of the product.
    constexpr std::uint64_t lows = 0x0101010101010101ull, gather = 0x0102040810204080ull;
    return (((low & lows) * gather) >> 56) | ((((high & lows) * gather) >> 56) << 8);
}
