// What a counting thread reads its files with: the blocking calls, one file
// at a time, or a file ring that keeps many files in flight on descriptors
// of its own. The pool hands a reader jobs and takes them back counted,
// without knowing which it is; both give every file the same outcome.
#pragma once

#include "file_count.h"

enum class read_path {
    blocking,  // open, read and close, one file at a time
    ring,      // many files in flight through the system's file ring, where it has one
};

struct ring_reader;

struct file_reader {
    unsigned char* buffer = nullptr;  // a block for the files counted with the blocking calls
    ring_reader* ring = nullptr;      // none on the blocking path, or where the system gives no ring
};

// A reader for the calling thread, with a block from new_input_buffer that
// it takes over: on the ring where asked for and given, else on the
// blocking path.
file_reader open_file_reader(unsigned char* buffer, read_path path);
void close_file_reader(file_reader& reader);

// Where a reader takes its jobs and hands them back counted.
struct job_feed {
    file_job* (*take)(void* context);               // the next job, or nullptr when none waits now
    void (*counted)(void* context, file_job& job);  // the job is counted: done may be set
    void* context;
};

// Counts the feed's jobs until it gives none and none is in flight.
void read_jobs(file_reader& reader, job_feed feed);
