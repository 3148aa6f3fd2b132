/*
 * Counts lines by kind, draining the driver's batch in a loop, then asking it for one more entry,
 * until an end code or read failure.
 */
#include "line_scanner.h"

line_scanner::line_scanner(block_source source) : driver_(make_scan_driver(source)) {}

int line_scanner::count_lines(std::int64_t (&lines_of_kind)[10])
{
    for (;;) {
        // The entries in hand are line tokens (1 to 9) and the default rule's bytes.
        const int* const entries = driver_.found.entries;
        for (int i = driver_.next_found; i < driver_.found.count; ++i) {
            const int entry = entries[i];
            if (entry == SCAN_DEFAULT_RULE)
                ++default_rule_bytes_;
            else if (static_cast<unsigned>(entry) < 10)
                ++lines_of_kind[entry];
        }
        // The loop above leaves next_found alone, so the batch is marked used up before the driver
        // goes on.
        driver_.next_found = driver_.found.count;
        const int entry = next_scan_entry_after_batch(driver_);
        if (entry == SCAN_READ_FAILED) return entry;
        if (entry == SCAN_DEFAULT_RULE) {
            ++default_rule_bytes_;
            continue;
        }
        // An unterminated last line still counts: 1003 gives kind 3, while 1000 gives 0.
        const unsigned kind = static_cast<unsigned>(line_kind(entry));
        if (kind < 10) ++lines_of_kind[kind];
        if (is_end_token(entry)) return entry;
    }
}
