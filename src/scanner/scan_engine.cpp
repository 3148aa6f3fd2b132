#include "scan_engine.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "byte_search.h"

namespace {

// How the fast path gets over the bytes that leave a state unchanged. Each
// state's way is derived from its transitions, so it cannot disagree with them.
enum skip_kind : std::uint8_t {
    SKIP_NONE,            // take every byte by a table step
    SKIP_TO_STOP_BYTES,   // at most five bytes act: search for the next of them
    SKIP_WHITE_SPACE,     // white space stays (and CR, with cr_stays)
    SKIP_RUN_OF_BYTE,     // one byte stays: skip its run
    SKIP_CPP_COMMENT,     // the match runs to the first LF
    SKIP_INTO_WHITE_SPACE,  // white space moves to a SKIP_WHITE_SPACE state (a line start)
};

struct skip_entry {
    skip_kind kind = SKIP_NONE;
    bool cr_stays = false;
    bool literal = false;  // a backslash escapes the next byte
    unsigned char run_byte = 0;
    std::uint8_t white_space_state = 0;  // for SKIP_INTO_WHITE_SPACE
    stop_bytes stops{};
};

skip_entry make_skip_entry(int state)
{
    skip_entry entry;
    if (is_cpp_comment_state(state)) {
        entry.kind = SKIP_CPP_COMMENT;
        return entry;
    }
    bool stays[256];
    unsigned char stop[256];
    int stop_count = 0, stay_count = 0;
    for (int byte = 0; byte < 256; ++byte) {
        const automaton_step& s = transitions[state][byte_classes[byte]];
        stays[byte] = s.next == state && s.action == ACTION_NONE;
        if (stays[byte]) {
            ++stay_count;
            entry.run_byte = static_cast<unsigned char>(byte);
        } else {
            stop[stop_count++] = static_cast<unsigned char>(byte);
        }
    }
    bool white_space_stays = true, only_white_space_and_cr = true;
    for (int byte = 0; byte < 256; ++byte) {
        const bool white = byte_classes[byte] == CLASS_WHITE_SPACE;
        if (white && !stays[byte]) white_space_stays = false;
        if (stays[byte] && !white && byte != '\r') only_white_space_and_cr = false;
    }
    entry.literal = state == S_STRING || state == S_CHAR || state == S_STRING_WITH_COMMENT || state == S_CHAR_WITH_COMMENT;
    if (stop_count > 0 && stop_count <= 5) {
        entry.kind = SKIP_TO_STOP_BYTES;
        entry.stops = make_stop_bytes(stop, stop_count);
    } else if (white_space_stays && only_white_space_and_cr) {
        entry.kind = SKIP_WHITE_SPACE;
        entry.cr_stays = stays[static_cast<unsigned char>('\r')];
    } else if (stay_count == 1) {
        entry.kind = SKIP_RUN_OF_BYTE;
    }
    return entry;
}

std::array<skip_entry, automaton_state_count> make_skip_table()
{
    std::array<skip_entry, automaton_state_count> table;
    for (int state = 0; state < automaton_state_count; ++state) table[state] = make_skip_entry(state);
    for (int state = 0; state < automaton_state_count; ++state) {
        const automaton_step& on_space = transitions[state][CLASS_WHITE_SPACE];
        if (table[state].kind == SKIP_NONE && on_space.action == ACTION_NONE && on_space.next != state &&
            table[on_space.next].kind == SKIP_WHITE_SPACE) {
            table[state].kind = SKIP_INTO_WHITE_SPACE;
            table[state].white_space_state = on_space.next;
        }
    }
    return table;
}

const std::array<skip_entry, automaton_state_count> skip_table = make_skip_table();

// Scans bytes that hold no CR and no LF; no rule can return a token on them.
std::uint8_t advance_within_line(std::uint8_t state, const unsigned char* at, const unsigned char* end)
{
    for (; at < end; ++at) state = transitions[state][byte_classes[*at]].next;
    return state;
}

// One table step; returns a scan result when the step ends the scan call.
inline int take_step(scan_state& scan, unsigned char byte)
{
    const byte_class cls = static_cast<byte_class>(byte_classes[byte]);
    const automaton_step s = transitions[scan.state][cls];
    if (__builtin_expect(s.action == ACTION_NONE, 1)) {
        scan.state = s.next;
        return SCAN_NEED_INPUT;
    }
    if (s.action == ACTION_RETURN) {
        scan.state = s.next;
        scan.cpp_seen_cr = false;
        return s.token;
    }
    if (s.action == ACTION_CPP_BYTE) {
        if (scan.cpp_seen_cr) scan.after_last_cr = transitions[scan.after_last_cr][cls].next;
        return SCAN_NEED_INPUT;
    }
    if (s.action == ACTION_CPP_CR) {
        scan.cpp_seen_cr = true;
        scan.after_last_cr = S_LINE_START_NOBOL;
        return SCAN_NEED_INPUT;
    }
    scan.state = s.next;  // ACTION_DEFAULT_RULE
    return SCAN_DEFAULT_RULE;
}

}  // namespace

int scan_plain(scan_state& scan, const unsigned char*& position, const unsigned char* end)
{
    const unsigned char* at = position;
    while (at < end) {
        const int result = take_step(scan, *at++);
        if (result != SCAN_NEED_INPUT) {
            position = at;
            return result;
        }
    }
    position = at;
    return SCAN_NEED_INPUT;
}

int scan_fast(scan_state& scan_in_out, const unsigned char*& position, const unsigned char* end)
{
    // Held in locals, not behind the references: stores through byte-sized
    // types may alias any byte, which would keep the compiler from caching.
    scan_state scan = scan_in_out;
    const unsigned char* at = position;
    while (at < end) {
        const std::uint8_t state = scan.state;
        const skip_entry& skip = skip_table[state];
        if (skip.kind == SKIP_TO_STOP_BYTES) {
            at = find_stop_byte(at, end, skip.stops);
            if (skip.literal && at < end && *at == '\\') {
                // Pairs of backslashes escape each other and leave the literal
                // open; a last odd one is taken by the step below.
                const unsigned char* run_end = skip_run_of(at, end, '\\');
                const std::ptrdiff_t run = run_end - at;
                at += run & ~static_cast<std::ptrdiff_t>(1);
                if ((run & 1) == 0) continue;
            }
        } else if (skip.kind == SKIP_WHITE_SPACE) {
            at = skip_white_space(at, end, skip.cr_stays);
        } else if (skip.kind == SKIP_INTO_WHITE_SPACE) {
            if (byte_classes[*at] == CLASS_WHITE_SPACE) {
                scan.state = skip.white_space_state;
                at = skip_white_space(at + 1, end, skip_table[scan.state].cr_stays);
            }
        } else if (skip.kind == SKIP_CPP_COMMENT) {
            // The match runs to the first LF; without one in this block, only
            // the last CR and what follows it matter.
            const void* lf = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
            if (lf) {
                position = static_cast<const unsigned char*>(lf) + 1;
                scan.state = S_LINE_START;
                scan.cpp_seen_cr = false;
                scan_in_out = scan;
                return cpp_comment_token(state);
            }
            if (const unsigned char* cr = find_last_byte(at, end, '\r')) {
                scan.cpp_seen_cr = true;
                scan.after_last_cr = S_LINE_START_NOBOL;
                at = cr + 1;
            }
            if (scan.cpp_seen_cr) scan.after_last_cr = advance_within_line(scan.after_last_cr, at, end);
            position = end;
            scan_in_out = scan;
            return SCAN_NEED_INPUT;
        } else if (skip.kind == SKIP_RUN_OF_BYTE) {
            at = skip_run_of(at, end, skip.run_byte);
        }
        if (at == end) break;
        const int result = take_step(scan, *at++);
        if (result != SCAN_NEED_INPUT) {
            position = at;
            scan_in_out = scan;
            return result;
        }
    }
    position = at;
    scan_in_out = scan;
    return SCAN_NEED_INPUT;
}

int scan_end_of_input(scan_state& scan)
{
    if (is_cpp_comment_state(scan.state) && scan.cpp_seen_cr) {
        const int token = cpp_comment_token(scan.state);
        scan.state = scan.after_last_cr;
        scan.cpp_seen_cr = false;
        return token;
    }
    const int token = end_of_input_token(scan.state);
    scan.state = S_FILE_START;
    scan.cpp_seen_cr = false;
    return token;
}

void scan_restart(scan_state& scan)
{
    if (scan.state == S_LINE_START_NOBOL || scan.state == S_LINE_START_CR) scan.state = S_LINE_START;
}
