// Operations on the 64-bit masks of a window, one bit a byte, byte 0 lowest.
//
// Internal linkage: each vector width's file compiles these with its own
// instruction set, and the linker must not take one file's copy for another's.
#pragma once

#include <cstdint>

#include "fast_runs.h"

namespace {

// Whether a population count is an instruction or a few where this file is
// compiled (x86 with POPCNT, ARM64): without, each costs a dozen, and the
// fast path leaves the masks' comment lines to its stops.
#if defined(__POPCNT__) || defined(__aarch64__)
inline constexpr bool popcount_is_cheap = true;
#else
inline constexpr bool popcount_is_cheap = false;
#endif

// Bits i to 63; none for i = 64.
inline std::uint64_t from(int i) { return i >= 64 ? 0 : ~std::uint64_t{0} << i; }

// Bits first to end - 1.
inline std::uint64_t span(int first, int end) { return from(first) & ~from(end); }

inline std::uint64_t lowest_bit(std::uint64_t bits) { return bits & (0 - bits); }

inline int lowest(std::uint64_t bits) { return __builtin_ctzll(bits); }

inline int highest(std::uint64_t bits) { return 63 - __builtin_clzll(bits); }

// The bits below the lowest of `bits`; every bit when there is none.
inline std::uint64_t below_first(std::uint64_t bits) { return bits ? lowest_bit(bits) - 1 : ~std::uint64_t{0}; }

// For each bit of x, a subset of `set`, the lowest bit of `set` above it (none
// for one with no bit of `set` above it). Each bit of x, moved up one place
// and added to the complement of the set, carries through the places that
// the set lacks and stops at the set's next bit; two bits of x never carry
// into the same places, and one in bit 63 has nothing above it.
inline std::uint64_t next_in(std::uint64_t set, std::uint64_t x) { return (~set + (x << 1)) & set; }

// How many marks a stretch of a line holds, as the code-lines run counts them.
inline mark_count mark_count_of(std::uint64_t marks, std::uint64_t braces)
{
    const int any = marks != 0, more = (marks & (marks - 1)) != 0, brace = (marks & braces) != 0;
    return static_cast<mark_count>((any + (any & !brace)) | (more * 3));
}

// The bytes that an escape escapes: those just past an odd-length run of
// escapes. A run's first bit, added to the run, carries to the byte past it;
// that byte's place and the start's differ in parity when the run is odd.
// `carried` says whether the byte past the 64 is escaped.
inline std::uint64_t escaped_bytes(std::uint64_t escapes, bool& carried)
{
    constexpr std::uint64_t even_places = 0x5555555555555555ull;
    const std::uint64_t starts = escapes & ~(escapes << 1);
    const std::uint64_t even_carries = escapes + (starts & even_places);
    std::uint64_t odd_carries;
    carried = __builtin_add_overflow(escapes, starts & ~even_places, &odd_carries);
    return ((even_carries & ~escapes) & ~even_places) | ((odd_carries & ~escapes) & even_places);
}

}  // namespace
