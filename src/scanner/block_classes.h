// One 64-byte block of input, classified once: each byte gets a class code,
// one bit for each of the eight byte classes that are single bytes or pairs
// (LF, CR, the quotes, star, slash, backslash, braces) and none for white
// space and all other bytes; white space is found by its range. Any union of
// classes then costs one mask operation per vector. Three forms give the same
// codes: the compiler's portable 16-byte vectors with plain integer lane bits
// (NEON on ARM), SSE2, and AVX2, which is compiled for that instruction set
// alone and only used where the processor has it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "byte_classes.h"
#include "platform/vector_lanes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TALLYX_X86_WIDTHS 1
#endif

// The code bit of each class, 0 for white space and other bytes.
inline constexpr std::array<std::uint8_t, byte_class_count> class_code_bits = [] {
    std::array<std::uint8_t, byte_class_count> bits{};
    int next = 0;
    for (int cls = 0; cls < byte_class_count; ++cls)
        if (cls != CLASS_WHITE_SPACE && cls != CLASS_OTHER) bits[cls] = static_cast<std::uint8_t>(1u << next++);
    return bits;
}();

// The code bits of a set of classes (bit c for class c).
inline constexpr std::array<std::uint8_t, 1u << byte_class_count> class_set_codes = [] {
    std::array<std::uint8_t, 1u << byte_class_count> codes{};
    for (unsigned set = 0; set < codes.size(); ++set)
        for (int cls = 0; cls < byte_class_count; ++cls)
            if (set & (1u << cls)) codes[set] |= class_code_bits[cls];
    return codes;
}();

// The code of each byte, from the class table.
inline constexpr std::array<std::uint8_t, 256> byte_codes = [] {
    std::array<std::uint8_t, 256> codes{};
    for (int byte = 0; byte < 256; ++byte) codes[byte] = class_code_bits[byte_classes[byte]];
    return codes;
}();

// The code as the AND of a lookup by the low nibble and one by the high
// nibble: each coded class must cover a rectangle of nibbles, which the check
// below holds the class table to.
struct nibble_tables {
    unsigned char low[16], high[16];
};
inline constexpr nibble_tables code_nibbles = [] {
    nibble_tables t{};
    for (int byte = 0; byte < 256; ++byte) {
        t.low[byte & 15] |= byte_codes[byte];
        t.high[byte >> 4] |= byte_codes[byte];
    }
    return t;
}();
inline constexpr bool nibbles_give_the_codes = [] {
    for (int byte = 0; byte < 256; ++byte)
        if ((code_nibbles.low[byte & 15] & code_nibbles.high[byte >> 4]) != byte_codes[byte]) return false;
    return true;
}();
static_assert(nibbles_give_the_codes, "a byte class is no longer a rectangle of nibbles");

// The bytes of each coded class, as the 16-byte forms compare them.
struct coded_byte {
    unsigned char byte, code;
};
inline constexpr std::array<coded_byte, 9> coded_bytes = [] {
    std::array<coded_byte, 9> list{};
    int n = 0;
    for (int byte = 0; byte < 256; ++byte)
        if (byte_codes[byte]) list[n++] = {static_cast<unsigned char>(byte), byte_codes[byte]};
    return list;
}();
static_assert([] {
    int n = 0;
    for (int byte = 0; byte < 256; ++byte) n += byte_codes[byte] != 0;
    return n == 9;
}());

inline constexpr unsigned char white_space_first = 0x09, white_space_span = 0x20 - 0x09;

// The 16-byte forms: codes by comparison, lane bits by the given method.
template <std::uint64_t (*lane_bits_of)(byte_vector)>
struct block_of_16 {
    byte_vector code[4];
    std::uint64_t low_range;  // bytes 0x09 to 0x20

    void load(const unsigned char* bytes)
    {
        low_range = 0;
        for (int part = 0; part < 4; ++part) {
            const byte_vector v = load_vector(bytes + 16 * part);
            byte_vector c{};
            for (const coded_byte& k : coded_bytes) c |= (byte_vector)(v == broadcast(k.byte)) & broadcast(k.code);
            code[part] = c;
            const byte_vector offset = v - broadcast(white_space_first);
            low_range |= lane_bits_of((byte_vector)(offset <= broadcast(white_space_span))) << (16 * part);
        }
    }

    // The bytes whose code has any of these bits.
    std::uint64_t any_of(std::uint8_t bits) const
    {
        std::uint64_t mask = 0;
        for (int part = 0; part < 4; ++part)
            mask |= lane_bits_of((byte_vector)((code[part] & broadcast(bits)) != broadcast(0))) << (16 * part);
        return mask;
    }

    // The bytes of one coded class.
    template <int cls>
    std::uint64_t of_class() const
    {
        return any_of(class_code_bits[cls]);
    }
};

using portable_block = block_of_16<lane_bits_portable>;

#if defined(TALLYX_X86_WIDTHS)

inline std::uint64_t lane_bits_sse2(byte_vector mask)
{
    __m128i v;
    std::memcpy(&v, &mask, sizeof v);
    return static_cast<std::uint16_t>(_mm_movemask_epi8(v));
}

using sse2_block = block_of_16<lane_bits_sse2>;

// The codes are kept as bytes, loaded and stored unaligned: GCC on 64-bit
// Windows cannot align the stack for 32-byte vector objects.
struct avx2_block {
    unsigned char code[64];
    std::uint64_t low_range;

    __attribute__((target("avx2"))) __m256i codes(int half) const
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(code + 32 * half));
    }

    __attribute__((target("avx2"))) void load(const unsigned char* bytes)
    {
        const __m256i low_table =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(code_nibbles.low)));
        const __m256i high_table =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(code_nibbles.high)));
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        const __m256i first = _mm256_set1_epi8(static_cast<char>(white_space_first));
        const __m256i span = _mm256_set1_epi8(static_cast<char>(white_space_span));
        std::uint64_t range = 0;
        for (int half = 0; half < 2; ++half) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * half));
            const __m256i low = _mm256_shuffle_epi8(low_table, _mm256_and_si256(v, nibble));
            const __m256i high = _mm256_shuffle_epi8(high_table, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(code + 32 * half), _mm256_and_si256(low, high));
            // Unsigned offset from 0x09 at most 0x17: equal to its minimum with 0x17.
            const __m256i offset = _mm256_sub_epi8(v, first);
            const std::uint32_t bits = static_cast<std::uint32_t>(
                _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(offset, span), offset)));
            range |= std::uint64_t{bits} << (32 * half);
        }
        low_range = range;
    }

    // The bytes of one coded class: its bit shifted to the top of each byte,
    // where the byte mask takes it. A shift of 16-bit lanes moves no bit of a
    // low byte to the top of the high one.
    template <int cls>
    __attribute__((target("avx2"))) std::uint64_t of_class() const
    {
        constexpr int shift = 7 - __builtin_ctz(class_code_bits[cls]);
        const std::uint32_t lo = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(codes(0), shift)));
        const std::uint32_t hi = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(codes(1), shift)));
        return lo | (std::uint64_t{hi} << 32);
    }

    __attribute__((target("avx2"))) std::uint64_t any_of(std::uint8_t bits) const
    {
        const __m256i wanted = _mm256_set1_epi8(static_cast<char>(bits)), zero = _mm256_setzero_si256();
        const std::uint32_t lo = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(codes(0), wanted), zero)));
        const std::uint32_t hi = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(codes(1), wanted), zero)));
        return ~(lo | (std::uint64_t{hi} << 32));
    }
};

#endif
