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
    read_path path = read_path::blocking;
    ring_reader* ring = nullptr;  // once opened; none on the blocking path, or where the system gives no ring
    long long counted_before_ring = 0;
};

// A reader for the calling thread, with a block from new_input_buffer that
// it takes over: on the ring where asked for and given, else on the
// blocking path. The ring is opened only once the thread has counted a few
// files with the blocking calls: a ring costs about what counting some
// dozens of small files does, which a short run does without.
file_reader open_file_reader(unsigned char* buffer, read_path path);
void close_file_reader(file_reader& reader);

// Where a reader takes its jobs and hands them back counted. A reader that
// holds jobs in flight says how many: the feed may then keep the waiting
// jobs for other readers.
struct job_feed {
    file_job* (*take)(void* context, unsigned held);  // the next job, or nullptr when none is for it now
    void (*counted)(void* context, file_job& job);    // the job is counted: done may be set
    void* context;
};

// Counts the feed's jobs until it gives none and none is in flight.
void read_jobs(file_reader& reader, job_feed feed);
