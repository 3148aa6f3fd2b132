#include "scan_memory.h"

#include <algorithm>

namespace {

// Feeds the input to a file's scan in pieces of piece_size bytes (0: all at
// once) and finishes it; returns the end code.
int feed_in_pieces(file_scan& scan, std::string_view input, std::size_t piece_size)
{
    const auto* at = reinterpret_cast<const unsigned char*>(input.data());
    const auto* end = at + input.size();
    while (at < end) {
        const std::size_t left = static_cast<std::size_t>(end - at);
        const unsigned char* piece_end = at + (piece_size ? std::min(piece_size, left) : left);
        feed(scan, at, piece_end);
        at = piece_end;
    }
    return finish(scan);
}

// Keeps a scan's entries in order: tokens as they are, the default rule's as its bytes.
void keep_entries(void* context, const int* entries, int count)
{
    scan_outcome& outcome = *static_cast<scan_outcome*>(context);
    for (int i = 0; i < count; ++i) {
        if (entries[i] == SCAN_DEFAULT_RULE)
            outcome.default_rule_bytes.push_back('\n');
        else
            outcome.tokens.push_back(entries[i]);
    }
}

}  // namespace

scan_outcome scan_memory(std::string_view input, scan_path path, std::size_t piece_size, scan_width width)
{
    scan_outcome outcome;
    file_scan scan = make_file_scan();
    scan.fast = path == scan_path::plain ? scan_plain_batch : fast_token_scanner_for(width);
    scan.entries = {keep_entries, &outcome};
    feed_in_pieces(scan, input, piece_size);
    return outcome;
}

counted_lines count_memory(std::string_view input, std::size_t piece_size, scan_width width)
{
    return count_memory(input, piece_size, fast_scanner_for(width));
}

counted_lines count_memory(std::string_view input, std::size_t piece_size, fast_scanner scanner)
{
    file_scan scan = make_file_scan();
    scan.fast = scanner;
    counted_lines counted;
    counted.end = feed_in_pieces(scan, input, piece_size);
    counted.lines = scan.lines;
    counted.default_rule_bytes = scan.default_rule_bytes;
    return counted;
}
