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

// Adds one line token to a tally; END_OF_INPUT adds nothing.
void add_token(line_tally& tally, int token);

// Adds every counter of one tally to another's.
void add_tally(line_tally& sum, const line_tally& file);
