// A loop that drives the scanner over a source of input blocks and hands
// out the scan's entries one at a time: memory handed over whole or in
// pieces in the tests, the fuzz target and the benchmark run through it. The
// program's files do not: both read paths feed their blocks into a file's
// scan as they come (file_scan.h). It never prints.
#pragma once

#include "scan_engine.h"

enum class scan_path { plain, fast };

// What asking a source for its next block gives.
enum class block_status { block, end, failed };

// A source of input blocks: next_block sets [begin, end) to the next block of
// at least one byte, or reports the end of the input or a failed read.
struct block_source {
    block_status (*next_block)(void* context, const unsigned char*& begin, const unsigned char*& end);
    void* context;
};

// The entries the driver hands out besides line tokens (1 to 9) and end codes
// (1000 or more): SCAN_DEFAULT_RULE from the engine, and a read that failed.
inline constexpr int SCAN_READ_FAILED = -2;

struct scan_driver {
    block_source source;
    scan_path path = scan_path::fast;
    fast_scanner fast = nullptr;
    scan_state scan;
    scan_batch found;  // what the last fast scan found, handed out one by one
    int next_found = 0;
    const unsigned char* position = nullptr;
    const unsigned char* end = nullptr;
};

// A driver at the start of an input, in FILE_START; the fast path at the given
// vector width, in its token form, so that every line's token is handed out in order.
inline scan_driver make_scan_driver(block_source source, scan_path path = scan_path::fast,
                                    scan_width width = best_scan_width())
{
    scan_driver driver;
    driver.source = source;
    driver.path = path;
    driver.fast = fast_token_scanner_for(width);
    return driver;
}

// What next_scan_entry does once the entries in hand are used up.
int next_scan_entry_after_batch(scan_driver& driver);

// The next entry: a line token, SCAN_DEFAULT_RULE (an LF that the default rule
// copies), an end code, after which the input is done, or SCAN_READ_FAILED.
inline int next_scan_entry(scan_driver& driver)
{
    if (driver.next_found < driver.found.count) return driver.found.entries[driver.next_found++];
    return next_scan_entry_after_batch(driver);
}
