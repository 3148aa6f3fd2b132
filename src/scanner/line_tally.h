// The line counters of one file and of the run, and the rule that says which
// counters each line token adds to.
#pragma once

#include <cstdint>

// Counters are 64-bit so that no count wraps, however large the tree.
using line_count = std::int64_t;

struct line_tally {
    line_count total = 0;
    line_count code = 0;
    line_count commented = 0;
    line_count cpp_comment = 0;
    line_count c_comment = 0;
    line_count empty = 0;
    line_count brace = 0;
};

struct run_totals {
    line_count files = 0;
    line_count directories = 1;  // the start directory
    line_tally lines;
};

// The lines of a file by kind (line_kind: 1 to 9, 0 for the end code), as
// a file's scan counts them (file_scan.h: feed and finish): one increment a line
// rather than one for every counter the line adds to. tally_of turns them
// into the file's tally at its end.
struct line_kind_counts {
    line_count of_kind[10] = {};
};

line_tally tally_of(const line_kind_counts& counts);

// Adds every counter of one tally to another's.
void add_tally(line_tally& sum, const line_tally& file);
