#include "file_scan.h"

#include "line_tokens.h"

file_scan make_file_scan()
{
    file_scan scan;
    scan.fast = fast_scanner_for(best_scan_width());
    return scan;
}

void feed(file_scan& scan, const unsigned char* begin, const unsigned char* end)
{
    scan.bytes_read += end - begin;
    scan_batch found;
    while (begin < end) {
        scan.fast(scan.scan, begin, end, found);
        if (scan.entries.take) scan.entries.take(scan.entries.context, found.entries, found.count);
        // What was found is line tokens (1 to 9) and the default rule's bytes.
        for (int i = 0; i < found.count; ++i) {
            const int entry = found.entries[i];
            if (entry == SCAN_DEFAULT_RULE)
                ++scan.default_rule_bytes;
            else if (static_cast<unsigned>(entry) < 10)
                ++scan.lines.of_kind[entry];
        }
        // And the lines that the counting form counted, by token (a line token is its kind).
        for (int token = 1; token < 10; ++token) scan.lines.of_kind[token] += found.counted[token];
    }
}

int finish(file_scan& scan)
{
    // A C++ comment that only CRs ended gives its line first, then the end code.
    for (;;) {
        const int token = scan_end_of_input(scan.scan);
        const unsigned kind = static_cast<unsigned>(line_kind(token));
        if (kind < 10) ++scan.lines.of_kind[kind];
        if (scan.entries.take) scan.entries.take(scan.entries.context, &token, 1);
        if (is_end_token(token)) return token;
    }
}

bool read_ends_file(const file_scan& scan, std::size_t count)
{
    return count == 0 || (scan.size >= 0 && scan.bytes_read >= scan.size);
}

std::size_t bytes_to_read(const file_scan& scan, std::size_t block)
{
    if (scan.size < 0 || (scan.size == 0 && scan.bytes_read == 0)) return block;
    const long long left = scan.size - scan.bytes_read;
    if (left <= 0) return 0;
    return static_cast<unsigned long long>(left) < block ? static_cast<std::size_t>(left) : block;
}
