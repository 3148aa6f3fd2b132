// The fast path. The input is taken 64 bytes at a time; each block is first
// classified (block_classes.h), and the automaton then moves over the block by
// its runs (fast_runs.h), stepping only on the bytes that end one. Everything
// it does to a state is what the transition table says that state does: the
// runs are derived from the table, and a state without one is stepped byte by
// byte.
#include <array>
#include <cstring>

#include "block_classes.h"
#include "fast_runs.h"
#include "scan_engine.h"

namespace {

using step_table = std::array<std::array<automaton_step, 256>, automaton_state_count>;  // by byte

const step_table& byte_steps()
{
    static const step_table table = [] {
        step_table t;
        for (int state = 0; state < automaton_state_count; ++state)
            for (int byte = 0; byte < 256; ++byte) t[state][byte] = transitions[state][byte_classes[byte]];
        return t;
    }();
    return table;
}

constexpr class_set every_class = (1u << byte_class_count) - 1;

// Bits i to 63; none for i = 64.
inline std::uint64_t from(int i) { return i >= 64 ? 0 : ~std::uint64_t{0} << i; }

// Bits first to end - 1.
inline std::uint64_t span(int first, int end) { return from(first) & ~from(end); }

inline int lowest(std::uint64_t bits) { return __builtin_ctzll(bits); }

// The bits below the lowest of `bits`; every bit when there is none.
inline std::uint64_t below_first(std::uint64_t bits) { return bits ? (bits & (0 - bits)) - 1 : ~std::uint64_t{0}; }

inline int highest(std::uint64_t bits) { return 63 - __builtin_clzll(bits); }

inline mark_count mark_count_of(std::uint64_t marks, std::uint64_t braces)
{
    const int any = marks != 0, more = (marks & (marks - 1)) != 0, brace = (marks & braces) != 0;
    return static_cast<mark_count>((any + (any & !brace)) | (more * 3));
}

// The bytes that a backslash escapes: those just past an odd-length run of
// backslashes. A run's first bit, added to the run, carries to the byte past
// it; that byte's place and the start's differ in parity when the run is odd.
// `carried` says whether the byte past the 64 is escaped.
inline std::uint64_t escaped_bytes(std::uint64_t backslashes, bool& carried)
{
    constexpr std::uint64_t even_places = 0x5555555555555555ull;
    const std::uint64_t starts = backslashes & ~(backslashes << 1);
    const std::uint64_t even_carries = backslashes + (starts & even_places);
    std::uint64_t odd_carries;
    carried = __builtin_add_overflow(backslashes, starts & ~even_places, &odd_carries);
    return ((even_carries & ~backslashes) & ~even_places) | ((odd_carries & ~backslashes) & even_places);
}

}  // namespace

namespace portable_width {
using block = portable_block;
#include "window_scan.inc"
}  // namespace portable_width

#if defined(TALLYX_X86_WIDTHS)
namespace sse2_width {
using block = sse2_block;
#include "window_scan.inc"
}  // namespace sse2_width

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,popcnt")
#endif
namespace avx2_width {
using block = avx2_block;
#include "window_scan.inc"
}  // namespace avx2_width
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

fast_scanner fast_scanner_for(scan_width width)
{
#if defined(TALLYX_X86_WIDTHS)
    if (width == scan_width::avx2) return avx2_width::scan_fast;
    if (width == scan_width::sse2) return sse2_width::scan_fast;
#endif
    (void)width;
    return portable_width::scan_fast;
}
