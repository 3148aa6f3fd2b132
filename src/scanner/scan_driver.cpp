/*
 * Refills the driver from its block source and runs the chosen scan path until there is an entry
 * to hand out.
 */
#include "scan_driver.h"

int next_scan_entry_after_batch(scan_driver& d)
{
    for (;;) {
        if (d.next_found < d.found.count) return d.found.entries[d.next_found++];
        if (d.position == d.end) {
            switch (d.source.next_block(d.source.context, d.position, d.end)) {
            case block_status::block: break;
            // This may return a line token first, so the source must report the end again on the
            // next call.
            case block_status::end: d.position = d.end = nullptr; return scan_end_of_input(d.scan);
            case block_status::failed: return SCAN_READ_FAILED;
            }
        }
        if (d.path == scan_path::plain) {
            const int result = scan_plain(d.scan, d.position, d.end);
            if (result != SCAN_NEED_INPUT) return result;
        } else {
            d.next_found = 0;
            d.fast(d.scan, d.position, d.end, d.found);
        }
    }
}
