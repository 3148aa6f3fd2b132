// Scanning bytes held in memory, with no file and no output: the entry point
// for tests, fuzzing and benchmarks. The input can be handed over in pieces of
// a given size, so that block ends fall inside every kind of match.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "file_scan.h"
#include "scan_driver.h"

// Memory as a block source: pieces of piece_size bytes (0: the whole input at once).
struct memory_blocks {
    const unsigned char* next;
    const unsigned char* end;
    std::size_t piece_size;
};

memory_blocks make_memory_blocks(std::string_view input, std::size_t piece_size = 0);
block_source memory_source(memory_blocks& blocks);

struct scan_outcome {
    std::vector<int> tokens;         // up to and including the first code of 1000 or more
    std::string default_rule_bytes;  // what the default rule would have written
};

scan_outcome scan_memory(std::string_view input, scan_path path, std::size_t piece_size = 0,
                         scan_width width = best_scan_width());

// The lines of an input as a file's scan counts them (file_scan.h: the fast
// path's counting form, fed in pieces of piece_size bytes, 0 for all at once).
struct counted_lines {
    line_kind_counts lines;  // by kind (line_kind: 1 to 9, 0 for the end code)
    int end = 0;             // the end code
    long long default_rule_bytes = 0;
};

counted_lines count_memory(std::string_view input, std::size_t piece_size = 0, scan_width width = best_scan_width());
