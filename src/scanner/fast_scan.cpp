// The fast path. The input is taken 64 bytes at a time; for each window, bit
// masks say where the bytes are that can change the current state, and the
// automaton steps only on those. Which bytes those are, for each state, is
// derived from the transition table, and so are the C++ comment match's
// states and its token: the fast path does nothing the table does not say.
#include <array>
#include <cstring>

#include "byte_search.h"
#include "scan_engine.h"

namespace {

// How a state gets over the bytes that leave it unchanged.
enum skip_kind : std::uint8_t {
    SKIP_NONE,              // every byte changes the state: step on it
    SKIP_TO_STOP_BYTES,     // at most five bytes act: go to the next of them
    SKIP_WHITE_SPACE,       // white space stays (and CR, with cr_stays)
    SKIP_RUN_OF_BYTE,       // one byte stays: go past its run
    SKIP_INTO_WHITE_SPACE,  // white space leads to a SKIP_WHITE_SPACE state (line starts)
    SKIP_CPP_COMMENT,       // the match runs to the first LF
};

struct skip_entry {
    skip_kind kind = SKIP_NONE;
    std::uint8_t stop_set = 0;  // which of the stop sets: the stop bytes, or the one byte that stays
    bool cr_stays = false;
    bool literal = false;  // backslash pairs leave the state unchanged
    std::uint8_t white_space_state = 0;
};

// The masks that a window can compute: one for each distinct set of stop
// bytes that the states use, then white space, backslash, LF and CR.
constexpr int max_stop_sets = 12;
constexpr int white_space_mask_index = max_stop_sets;
constexpr int backslash_mask_index = max_stop_sets + 1;
constexpr int lf_mask_index = max_stop_sets + 2;
constexpr int cr_mask_index = max_stop_sets + 3;
constexpr int mask_count = max_stop_sets + 4;

struct fast_tables {
    std::array<std::array<automaton_step, 256>, automaton_state_count> steps;  // indexed by byte
    std::array<skip_entry, automaton_state_count> skips;
    stop_bytes stop_sets[mask_count];
    int stop_set_count = 0;
};

int add_stop_set(fast_tables& t, const unsigned char* bytes, int count)
{
    const stop_bytes wanted = make_stop_bytes(bytes, count);
    for (int i = 0; i < t.stop_set_count; ++i)
        if (std::memcmp(t.stop_sets[i].byte, wanted.byte, sizeof wanted.byte) == 0) return i;
    if (t.stop_set_count == max_stop_sets) return -1;
    t.stop_sets[t.stop_set_count] = wanted;
    return t.stop_set_count++;
}

skip_entry make_skip_entry(fast_tables& t, int state)
{
    skip_entry entry;
    // A literal: a backslash leads to a state in which a second one leads
    // back, so a run of backslash pairs leaves the state as it was.
    const automaton_step& escape = transitions[state][CLASS_BACKSLASH];
    const automaton_step& back = transitions[escape.next][CLASS_BACKSLASH];
    entry.literal =
        escape.action == ACTION_NONE && escape.next != state && back.action == ACTION_NONE && back.next == state;
    if (transitions[state][CLASS_OTHER].action == ACTION_CPP_BYTE) {
        entry.kind = SKIP_CPP_COMMENT;
        return entry;
    }
    bool stays[256];
    unsigned char stops[256];
    int stop_count = 0, stay_count = 0;
    unsigned char staying_byte = 0;
    for (int byte = 0; byte < 256; ++byte) {
        const automaton_step& s = transitions[state][byte_classes[byte]];
        stays[byte] = s.next == state && s.action == ACTION_NONE;
        if (!stays[byte]) stops[stop_count++] = static_cast<unsigned char>(byte);
        if (stays[byte]) {
            ++stay_count;
            staying_byte = static_cast<unsigned char>(byte);
        }
    }
    bool white_space_stays = true, only_white_space_and_cr_stay = true;
    for (int byte = 0; byte < 256; ++byte) {
        const bool white = byte_classes[byte] == CLASS_WHITE_SPACE;
        if (white && !stays[byte]) white_space_stays = false;
        if (stays[byte] && !white && byte != 0x0D) only_white_space_and_cr_stay = false;
    }
    if (stop_count > 0 && stop_count <= 5) {
        const int set = add_stop_set(t, stops, stop_count);
        if (set >= 0) {
            entry.kind = SKIP_TO_STOP_BYTES;
            entry.stop_set = static_cast<std::uint8_t>(set);
        }
    } else if (white_space_stays && only_white_space_and_cr_stay) {
        entry.kind = SKIP_WHITE_SPACE;
        entry.cr_stays = stays[0x0D];
    } else if (stay_count == 1) {
        const int set = add_stop_set(t, &staying_byte, 1);
        if (set >= 0) {
            entry.kind = SKIP_RUN_OF_BYTE;
            entry.stop_set = static_cast<std::uint8_t>(set);
        }
    }
    return entry;
}

fast_tables make_fast_tables()
{
    fast_tables t;
    for (int state = 0; state < automaton_state_count; ++state)
        for (int byte = 0; byte < 256; ++byte) t.steps[state][byte] = transitions[state][byte_classes[byte]];
    for (int state = 0; state < automaton_state_count; ++state) t.skips[state] = make_skip_entry(t, state);
    for (int state = 0; state < automaton_state_count; ++state) {
        const automaton_step& on_space = transitions[state][CLASS_WHITE_SPACE];
        if (t.skips[state].kind == SKIP_NONE && on_space.action == ACTION_NONE && on_space.next != state &&
            t.skips[on_space.next].kind == SKIP_WHITE_SPACE) {
            t.skips[state].kind = SKIP_INTO_WHITE_SPACE;
            t.skips[state].white_space_state = on_space.next;
        }
    }
    const unsigned char backslash = '\\', lf = '\n', cr = '\r';
    t.stop_sets[backslash_mask_index] = make_stop_bytes(&backslash, 1);
    t.stop_sets[lf_mask_index] = make_stop_bytes(&lf, 1);
    t.stop_sets[cr_mask_index] = make_stop_bytes(&cr, 1);
    return t;
}

const fast_tables tables = make_fast_tables();

// 64 bytes of input (fewer at the end, padded with NULs, which stop nothing)
// and the masks over them, each computed when first asked for.
struct window {
    const unsigned char* bytes;
    int length;
    std::uint64_t valid;  // one bit for each byte that belongs to the input
    std::uint32_t computed = 0;
    std::uint64_t masks[mask_count];

    std::uint64_t mask(int which)
    {
        if (!(computed & (1u << which))) {
            masks[which] = which == white_space_mask_index ? white_space_mask(bytes)
                                                           : stop_byte_mask(bytes, tables.stop_sets[which]);
            computed |= 1u << which;
        }
        return masks[which];
    }
};

inline std::uint64_t from(int i) { return ~std::uint64_t{0} << i; }

inline int lowest(std::uint64_t bits) { return __builtin_ctzll(bits); }

inline int highest(std::uint64_t bits) { return 63 - __builtin_clzll(bits); }

// Scans the window from byte i to its end, adding tokens to the batch. With
// no batch, the bytes are known to hold no CR and no LF, so no token can come.
void scan_window(scan_state& scan_in_out, window& w, int i, scan_batch* batch)
{
    // A local copy: stores through byte-sized fields may alias any byte, and
    // would make the compiler reload the window's fields after each one.
    scan_state scan = scan_in_out;
    int count = batch ? batch->count : 0;
    while (i < w.length) {
        const skip_entry& skip = tables.skips[scan.state];
        // An if-chain in order of frequency: measured faster here than the
        // jump table that a switch compiles to.
        const skip_kind kind = skip.kind;
        if (kind == SKIP_TO_STOP_BYTES) {
            const std::uint64_t stops = w.mask(skip.stop_set) & from(i) & w.valid;
            if (!stops) break;
            i = lowest(stops);
            if (skip.literal && w.bytes[i] == '\\') {
                // Pairs of backslashes escape each other and leave the literal
                // open; a last odd one is stepped on below.
                const std::uint64_t others = ~w.mask(backslash_mask_index) & from(i);
                const int run_end = others ? lowest(others) : 64;
                const int run = (run_end < w.length ? run_end : w.length) - i;
                i += run & ~1;
                if ((run & 1) == 0) continue;
            }
        } else if (kind == SKIP_INTO_WHITE_SPACE) {
            if (byte_classes[w.bytes[i]] == CLASS_WHITE_SPACE) {
                scan.state = skip.white_space_state;
                ++i;
                continue;
            }
        } else if (kind == SKIP_WHITE_SPACE) {
            std::uint64_t stays = w.mask(white_space_mask_index);
            if (skip.cr_stays) stays |= w.mask(cr_mask_index);
            const std::uint64_t others = ~stays & from(i) & w.valid;
            if (!others) break;
            i = lowest(others);
        } else if (kind == SKIP_CPP_COMMENT) {
            // The match runs to the first LF; without one in this window, only
            // the last CR and what follows it matter.
            const std::uint64_t line_feeds = w.mask(lf_mask_index) & from(i) & w.valid;
            if (line_feeds) {
                const automaton_step& lf = transitions[scan.state][CLASS_LF];
                batch->entries[count++] = lf.token;
                scan.state = lf.next;
                scan.cpp_seen_cr = false;
                i = lowest(line_feeds) + 1;
                continue;
            }
            const std::uint64_t returns = w.mask(cr_mask_index) & from(i) & w.valid;
            if (returns) {
                scan.cpp_seen_cr = true;
                scan.after_last_cr = state_after_lone_cr;
                i = highest(returns) + 1;
            }
            if (scan.cpp_seen_cr && i < w.length) {
                scan_state after_cr;
                after_cr.state = scan.after_last_cr;
                scan_window(after_cr, w, i, nullptr);
                scan.after_last_cr = after_cr.state;
            }
            break;
        } else if (kind == SKIP_RUN_OF_BYTE) {
            const std::uint64_t others = ~w.mask(skip.stop_set) & from(i) & w.valid;
            if (!others) break;
            i = lowest(others);
        }
        const automaton_step s = tables.steps[scan.state][w.bytes[i++]];
        scan.state = s.next;
        if (s.action == ACTION_RETURN) {
            scan.cpp_seen_cr = false;
            batch->entries[count++] = s.token;
        } else if (s.action == ACTION_DEFAULT_RULE) {
            batch->entries[count++] = SCAN_DEFAULT_RULE;
        }
    }
    scan_in_out = scan;
    if (batch) batch->count = count;
}

}  // namespace

void scan_fast(scan_state& scan, const unsigned char*& position, const unsigned char* end, scan_batch& batch)
{
    batch.count = 0;
    const unsigned char* at = position;
    alignas(16) unsigned char tail[64];
    // A window adds at most one entry per byte: stop while one more might not fit.
    while (at < end && batch.count <= scan_batch::capacity - 64) {
        window w;
        if (end - at >= 64) {
            w.bytes = at;
            w.length = 64;
            w.valid = ~std::uint64_t{0};
        } else {
            w.length = static_cast<int>(end - at);
            std::memset(tail, 0, sizeof tail);
            std::memcpy(tail, at, static_cast<std::size_t>(w.length));
            w.bytes = tail;
            w.valid = (std::uint64_t{1} << w.length) - 1;
        }
        scan_window(scan, w, 0, &batch);
        at += w.length;
    }
    position = at;
}
