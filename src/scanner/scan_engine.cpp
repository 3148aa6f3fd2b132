/*
 * Steps the transition table byte by byte. What a match needs between calls stays in the caller's
 * scan_state, so input may be split anywhere. Once it runs out, scan_end_of_input settles what is
 * pending.
 */
#include "scan_engine.h"

int scan_plain(scan_state& scan, const unsigned char*& position, const unsigned char* end)
{
    const unsigned char* at = position;
    while (at < end) {
        const byte_class cls = static_cast<byte_class>(byte_classes[*at++]);
        const automaton_step s = transitions[scan.state][cls];
        switch (s.action) {
        case ACTION_NONE: scan.state = s.next; break;
        case ACTION_RETURN:
            scan.state = s.next;
            scan.cpp_seen_cr = false;
            position = at;
            return s.token;
        case ACTION_DEFAULT_RULE:
            scan.state = s.next;
            position = at;
            return SCAN_DEFAULT_RULE;
        case ACTION_CPP_CR:
            scan.cpp_seen_cr = true;
            // A later CR overwrites this, so only the last one counts.
            scan.after_last_cr = state_after_lone_cr;
            break;
        case ACTION_CPP_BYTE:
            // The comment's own state stays put while this second state tracks the bytes after the
            // CR.
            if (scan.cpp_seen_cr) scan.after_last_cr = transitions[scan.after_last_cr][cls].next;
            break;
        }
    }
    position = at;
    return SCAN_NEED_INPUT;
}

void scan_plain_batch(scan_state& scan, const unsigned char*& position, const unsigned char* end, scan_batch& batch)
{
    batch.count = 0;
    for (std::int64_t& lines : batch.counted) lines = 0;
    while (batch.count < scan_batch::capacity) {
        const int result = scan_plain(scan, position, end);
        // Entries found so far stay in the batch.
        if (result == SCAN_NEED_INPUT) return;
        batch.entries[batch.count++] = result;
    }
}

int scan_end_of_input(scan_state& scan)
{
    if (is_cpp_comment_state(scan.state) && scan.cpp_seen_cr) {
        // A CR-ended comment line returns the token an LF would have given.
        const int token = transitions[scan.state][CLASS_LF].token;
        scan.state = scan.after_last_cr;
        scan.cpp_seen_cr = false;
        return token;
    }
    const int token = end_of_input_token(scan.state);
    // An unclosed string returns 3 here, so a second call is needed to get 1000.
    scan.state = S_FILE_START;
    scan.cpp_seen_cr = false;
    return token;
}
