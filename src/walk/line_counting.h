// Counting one file: its lines, by kind, into a line_tally.
#pragma once

#include "run_records.h"

// Adds one line token to a tally; END_OF_INPUT adds nothing.
void add_token(line_tally& tally, int token);

// Adds every counter of a file's tally to the run's.
void add_tally(line_tally& sum, const line_tally& file);

// Counts the named file in the current directory with the line scanner, prints
// its row in verbose mode and adds its counts to the run totals. False when
// the file cannot be opened (the message names it and the error).
bool count_file(const std::string& name);
