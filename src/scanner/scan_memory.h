// Scanning bytes held in memory, with no file and no output, through a
// file's scan (file_scan.h) as the program's reads feed it: the entry point
// for tests, fuzzing and benchmarks. The input is handed over whole, in
// pieces of a given size, so that block ends fall inside every kind of match.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "file_scan.h"

// What a file's scan runs: the plain table walk, or the fast path's token form.
enum class scan_path { plain, fast };

struct scan_outcome {
    std::vector<int> tokens;         // up to and including the first code of 1000 or more
    std::string default_rule_bytes;  // what the default rule would have written
};

// Every token in order: the input fed in pieces of piece_size bytes (0: the
// whole input at once).
scan_outcome scan_memory(std::string_view input, scan_path path, std::size_t piece_size = 0,
                         scan_width width = best_scan_width());

// The lines of an input as a file's scan counts them (the fast path's
// counting form, fed in pieces of piece_size bytes, 0 for all at once).
struct counted_lines {
    line_kind_counts lines;  // by kind (line_kind: 1 to 9, 0 for the end code)
    int end = 0;             // the end code
    long long default_rule_bytes = 0;
};

counted_lines count_memory(std::string_view input, std::size_t piece_size = 0, scan_width width = best_scan_width());

// The same through another scanner of the fast path's shape: a token form,
// or the plain path (scan_plain_batch), whose entries feed counts.
counted_lines count_memory(std::string_view input, std::size_t piece_size, fast_scanner scanner);
