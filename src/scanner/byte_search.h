// Searches over runs of bytes sixteen at a time with the compiler's portable
// vector extensions (SSE2 on x86-64, NEON on ARM), with byte loops for the
// tail: the next of a few stop bytes, the end of a run of white space or of a
// run of one byte, and the last occurrence of a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "byte_search.h assumes a little-endian target"
#endif

typedef unsigned char byte_vector __attribute__((vector_size(16)));

inline byte_vector broadcast(unsigned char byte) { return byte_vector{} + byte; }

// Up to five bytes to stop at, each repeated over a vector; unused places
// repeat the first byte.
struct stop_bytes {
    unsigned char byte[5];
    byte_vector vector[5];
};

inline stop_bytes make_stop_bytes(const unsigned char* bytes, int count)
{
    stop_bytes stops{};
    for (int i = 0; i < 5; ++i) {
        stops.byte[i] = bytes[i < count ? i : 0];
        stops.vector[i] = broadcast(stops.byte[i]);
    }
    return stops;
}

namespace byte_search_detail {

inline byte_vector load(const unsigned char* at)
{
    byte_vector v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

#if defined(__SSE2__)
// One bit per lane, lane 0 lowest.
inline unsigned lane_bits(byte_vector mask)
{
    return static_cast<unsigned>(__builtin_ia32_pmovmskb128(reinterpret_cast<__attribute__((vector_size(16))) char&>(mask)));
}

// The lowest lane set in a comparison mask, or 16.
inline int first_set_lane(byte_vector mask)
{
    const unsigned bits = lane_bits(mask);
    return bits ? __builtin_ctz(bits) : 16;
}

// The highest lane set in a comparison mask, or -1.
inline int last_set_lane(byte_vector mask)
{
    const unsigned bits = lane_bits(mask);
    return bits ? 31 - __builtin_clz(bits) : -1;
}
#else
// The lowest lane set in a comparison mask, or 16.
inline int first_set_lane(byte_vector mask)
{
    std::uint64_t low, high;
    std::memcpy(&low, &mask, 8);
    std::memcpy(&high, reinterpret_cast<const char*>(&mask) + 8, 8);
    if (low) return __builtin_ctzll(low) / 8;
    if (high) return 8 + __builtin_ctzll(high) / 8;
    return 16;
}

// The highest lane set in a comparison mask, or -1.
inline int last_set_lane(byte_vector mask)
{
    std::uint64_t low, high;
    std::memcpy(&low, &mask, 8);
    std::memcpy(&high, reinterpret_cast<const char*>(&mask) + 8, 8);
    if (high) return 15 - __builtin_clzll(high) / 8;
    if (low) return 7 - __builtin_clzll(low) / 8;
    return -1;
}
#endif

inline bool is_white_space(unsigned char c, bool cr_too)
{
    return (c >= 0x09 && c <= 0x20 && c != 0x0A && c != 0x0D) || (cr_too && c == 0x0D);
}

}  // namespace byte_search_detail

// The first byte in [at, end) that is one of the stop bytes, or end.
inline const unsigned char* find_stop_byte(const unsigned char* at, const unsigned char* end, const stop_bytes& stops)
{
    using namespace byte_search_detail;
    while (end - at >= 16) {
        const byte_vector v = load(at);
        const byte_vector hit = (byte_vector)((v == stops.vector[0]) | (v == stops.vector[1]) |
                                              (v == stops.vector[2]) | (v == stops.vector[3]) |
                                              (v == stops.vector[4]));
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

// The first byte in [at, end) that is not white space (nor CR, with cr_too), or end.
inline const unsigned char* skip_white_space(const unsigned char* at, const unsigned char* end, bool cr_too)
{
    using namespace byte_search_detail;
    const byte_vector low = broadcast(0x09), high = broadcast(0x20), lf = broadcast(0x0A);
    const byte_vector cr = broadcast(cr_too ? 0x0A : 0x0D);  // with cr_too, CR is not excluded
    while (end - at >= 16) {
        const byte_vector v = load(at);
        const byte_vector other = (byte_vector)((v < low) | (v > high) | (v == lf) | (v == cr));
        const int lane = first_set_lane(other);
        if (lane < 16) return at + lane;
        at += 16;
    }
    while (at < end && is_white_space(*at, cr_too)) ++at;
    return at;
}

// The first byte in [at, end) other than byte, or end.
inline const unsigned char* skip_run_of(const unsigned char* at, const unsigned char* end, unsigned char byte)
{
    using namespace byte_search_detail;
    const byte_vector b = broadcast(byte);
    while (end - at >= 16) {
        const byte_vector other = (byte_vector)(load(at) != b);
        const int lane = first_set_lane(other);
        if (lane < 16) return at + lane;
        at += 16;
    }
    while (at < end && *at == byte) ++at;
    return at;
}

// The last occurrence of byte in [begin, end), or nullptr.
inline const unsigned char* find_last_byte(const unsigned char* begin, const unsigned char* end, unsigned char byte)
{
    using namespace byte_search_detail;
    const byte_vector b = broadcast(byte);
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
