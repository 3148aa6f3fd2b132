#include "scan_engine.h"

#include <cstring>

#include "byte_search.h"

namespace {

// For each state, the bytes that leave it or act, when there are at most five
// of them: every other byte stays in the state and can be skipped.
struct skip_entry {
    bool skippable;
    stop_bytes stops;
};

constexpr skip_entry make_skip_entry(int state)
{
    skip_entry entry{};
    int count = 0;
    for (int byte = 0; byte < 256; ++byte) {
        const automaton_step& s = transitions[state][byte_classes[byte]];
        if (s.next == state && s.action == ACTION_NONE) continue;
        if (count == 5) return skip_entry{};
        entry.stops.byte[count++] = static_cast<unsigned char>(byte);
    }
    if (count == 0) return skip_entry{};
    for (int i = count; i < 5; ++i) entry.stops.byte[i] = entry.stops.byte[0];
    entry.skippable = !is_cpp_comment_state(state);
    return entry;
}

constexpr auto make_skip_table()
{
    std::array<skip_entry, automaton_state_count> table{};
    for (int state = 0; state < automaton_state_count; ++state) table[state] = make_skip_entry(state);
    return table;
}

constexpr auto skip_table = make_skip_table();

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
    const automaton_step& s = transitions[scan.state][cls];
    switch (s.action) {
    case ACTION_NONE: scan.state = s.next; return SCAN_NEED_INPUT;
    case ACTION_RETURN:
        scan.state = s.next;
        scan.cpp_seen_cr = false;
        return s.token;
    case ACTION_DEFAULT_RULE: scan.state = s.next; return SCAN_DEFAULT_RULE;
    case ACTION_CPP_CR:
        scan.cpp_seen_cr = true;
        scan.after_last_cr = S_LINE_START_NOBOL;
        return SCAN_NEED_INPUT;
    case ACTION_CPP_BYTE:
        if (scan.cpp_seen_cr) scan.after_last_cr = transitions[scan.after_last_cr][cls].next;
        return SCAN_NEED_INPUT;
    }
    return SCAN_NEED_INPUT;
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

int scan_fast(scan_state& scan, const unsigned char*& position, const unsigned char* end)
{
    const unsigned char* at = position;
    while (at < end) {
        const std::uint8_t state = scan.state;
        const skip_entry& skip = skip_table[state];
        if (skip.skippable) {
            at = find_stop_byte(at, end, skip.stops);
            if (at == end) break;
        } else if (is_cpp_comment_state(state)) {
            // The match runs to the first LF; without one in this block, only
            // the last CR and what follows it matter.
            const void* lf = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
            if (lf) {
                position = static_cast<const unsigned char*>(lf) + 1;
                scan.state = S_LINE_START;
                scan.cpp_seen_cr = false;
                return cpp_comment_token(state);
            }
            if (const unsigned char* cr = find_last_byte(at, end, '\r')) {
                scan.cpp_seen_cr = true;
                scan.after_last_cr = S_LINE_START_NOBOL;
                at = cr + 1;
            }
            if (scan.cpp_seen_cr) scan.after_last_cr = advance_within_line(scan.after_last_cr, at, end);
            at = end;
            break;
        }
        const int result = take_step(scan, *at++);
        if (result != SCAN_NEED_INPUT) {
            position = at;
            return result;
        }
    }
    position = at;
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
