// Counting one file: its lines, by kind, into a line_tally.
#pragma once

#include <string>

#include "counting_pool.h"
#include "report_queue.h"
#include "run_records.h"

// Adds one line token to a tally; END_OF_INPUT adds nothing.
void add_token(line_tally& tally, int token);

// Adds every counter of a file's tally to the run's.
void add_tally(line_tally& sum, const line_tally& file);

// Scans an opened file into its count, on the calling thread, and closes it.
// The buffer is the thread's own (new_input_buffer); with none, the count
// ends in the scanner's out-of-memory failure.
void count_open_file(file_count& count, unsigned char* buffer);

// Opens the named file in the current directory and adds it to the report,
// to be counted, or adds that it cannot be opened. Should the process be out
// of descriptors, it waits for files in flight to be done and tries again.
void count_file(report_queue& report, const std::string& name);
