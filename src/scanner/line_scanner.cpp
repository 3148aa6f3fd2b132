/*
 * Pulls a source's blocks through one file scan and adds its line counts to the caller's.
 */
#include "line_scanner.h"

line_scanner::line_scanner(block_source source) : source_(source), scan_(make_file_scan()) {}

int line_scanner::count_lines(std::int64_t (&lines_of_kind)[10])
{
    int result = SCAN_READ_FAILED;
    for (;;) {
        const unsigned char* begin = nullptr;
        const unsigned char* end = nullptr;
        const block_status status = source_.next_block(source_.context, begin, end);
        if (status == block_status::block) {
            feed(scan_, begin, end);
            continue;
        }
        // A failed read skips finish, yet the lines counted so far are still added.
        if (status == block_status::end) result = finish(scan_);
        break;
    }
    for (int kind = 0; kind < 10; ++kind) lines_of_kind[kind] += scan_.lines.of_kind[kind];
    // Zeroed so that another call does not add these lines again.
    scan_.lines = line_kind_counts{};
    return result;
}
