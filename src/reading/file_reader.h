// What a counting thread reads its files with: the blocking calls, one file
// at a time, or a file ring that keeps many files in flight on descriptors
// of its own. The pool hands a reader jobs and takes them back counted,
// without knowing which it is; both give every file the same outcome.
#pragma once

#include "file_count.h"
#include "job_feed.h"

enum class read_path {
    blocking,  // open, read and close, one file at a time
    ring,      // many files in flight through the system's file ring, where it has one
};

// How a counting thread reads: the path, and on the ring path how many
// files it counts with the blocking calls before it opens its ring, or how
// many bytes it reads, whichever comes first. A ring costs about what
// counting some dozens of small files does, which a short run does without,
// and little beside reading a few large files.
struct read_choice {
    read_path path = read_path::ring;
    long long files_before_ring = 64;
    long long bytes_before_ring = 4 << 20;
    // Questions of what a file is that a ring has in flight at most: each
    // answer holds a descriptor of the process's for a moment.
    unsigned questions_in_flight = 16;
};

struct ring_reader;

struct file_reader {
    unsigned char* buffer = nullptr;  // a block for the files counted with the blocking calls
    read_choice choice{read_path::blocking};
    ring_reader* ring = nullptr;  // once opened; none on the blocking path, or where the system gives no ring
    long long counted_before_ring = 0;
    long long read_before_ring = 0;  // bytes
};

// A reader for the calling thread, with a block from new_input_buffer that
// it takes over: on the ring where asked for and given, else on the
// blocking path.
file_reader open_file_reader(unsigned char* buffer, read_choice choice);
void close_file_reader(file_reader& reader);

// Counts the feed's jobs until it gives none and none is in flight.
void read_jobs(file_reader& reader, job_feed feed);
