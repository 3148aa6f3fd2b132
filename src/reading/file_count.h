// Counting one file with the blocking calls: open it relative to its held
// directory, ask what was opened (anything but a regular file is left out,
// unread), scan its lines into a tally until a read gives nothing or its
// size is reached, close it. The ring reader counts files as this does, and
// falls back on it; the counting threads also list directories ahead.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "scanner/file_scan.h"
#include "scanner/line_tally.h"

struct file_part;

// One selected file, and what counting it found. Counting it clears the
// results first; the report reads them only after it has seen its part done
// (acquire), which whoever counts the part's last file sets (release).
struct file_job {
    const platform_directory* directory = nullptr;  // held open until the file is written
    const char* name = nullptr;                     // the bare name; lives as long as the job
    file_part* part = nullptr;                      // the run of files it is counted with
    line_tally tally;
    long long default_rule_bytes = 0;  // LF bytes that the scanner's default rule copies
    long long bytes_read = 0;
    const char* fatal_message = nullptr;  // the scanner failed on this file: the run ends here
    int open_error = 0;                   // the file could not be opened: why (no tally then)
    bool not_a_file = false;              // what was opened is no regular file: left out of the report
};

// The blocks files are read in. Large blocks keep the read calls few; no
// match ever needs more than one block held, since the automaton carries
// every open match in its state.
inline constexpr std::size_t file_block_size = 128 * 1024;

// A buffer of file_block_size bytes for counting files, or nullptr when there
// is no memory for one; page-aligned.
unsigned char* new_input_buffer();
void delete_input_buffer(unsigned char* buffer);

// Opens, scans and closes the job's file on the calling thread, with that
// thread's own input buffer (new_input_buffer); does not set done. Without a
// buffer, the count ends in the scanner's out-of-memory failure.
void count_job(file_job& job, unsigned char* buffer);

// Stores what a file's scan found, once it is finished, as the job's results.
void take_scan_results(file_job& job, const file_scan& scan);

// Clears what counting a job found, for it to be counted (again).
void clear_job_results(file_job& job);
