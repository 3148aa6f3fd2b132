// The match loops: run the automaton over bytes held in memory and report
// each line end's token. They know nothing of files or output; the caller
// refills the input and copies the default rule's bytes.
#pragma once

#include <cstdint>

#include "automaton.h"
#include "scan_width.h"

struct scan_state {
    std::uint8_t state = S_FILE_START;
    // In a C++ comment state, whether a CR has come since the match began, and
    // the state that scanning the bytes after the last such CR has reached:
    // should no LF follow up to the end of the input, the match ends at that
    // CR and those bytes are scanned again from a line start.
    bool cpp_seen_cr = false;
    std::uint8_t after_last_cr = S_LINE_START_NOBOL;
};

// Results of a scan besides a line token (1 to 9).
enum scan_result : int {
    SCAN_NEED_INPUT = 0,     // the input is used up
    SCAN_DEFAULT_RULE = -1,  // the default rule took a byte (always an LF: the catch-all takes all others)
};

// The plain path, the reference: one table step per byte, stopping at the
// first line token or default-rule byte.
int scan_plain(scan_state& scan, const unsigned char*& position, const unsigned char* end);

// What the fast path found: line tokens and SCAN_DEFAULT_RULE in input
// order, and, from the counting form, lines counted by their token (1 to 9)
// that have no entry, whose order is not kept.
struct scan_batch {
    static constexpr int capacity = 512;
    int entries[capacity];
    int count = 0;
    std::int64_t counted[10] = {};
};

// The fast path: the same automaton, skipping the bytes that cannot change
// its state, 64 at a time. Empties the batch, then scans until the input is
// used up or the batch is nearly full, adding what it finds. One function per
// vector width, chosen once for a scan.
using fast_scanner = void (*)(scan_state& scan, const unsigned char*& position, const unsigned char* end,
                              scan_batch& batch);

// The counting form, which a file's scan uses: the lines that the window's
// masks classify at once are counted in the batch, not entered.
fast_scanner fast_scanner_for(scan_width width);

// The same scan with every line's token entered in order (batch.counted
// stays empty), for whoever needs the token stream.
fast_scanner fast_token_scanner_for(scan_width width);

// The plain path in the fast path's shape, so that a file's scan can run it
// in place of a fast form: empties the batch, then enters every token and
// default-rule byte in order until the input is used up or the batch is full.
void scan_plain_batch(scan_state& scan, const unsigned char*& position, const unsigned char* end, scan_batch& batch);

// No input remains: returns the end-of-input token of the current state and
// moves to FILE_START (or, for a C++ comment that a CR ended, returns its line
// token and moves to the state reached after that CR).
int scan_end_of_input(scan_state& scan);
