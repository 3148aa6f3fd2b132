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

// How a counting thread reads: the path, and on the ring path how many
// files it counts with the blocking calls before it opens its ring, or how
// many bytes it reads, whichever comes first. A ring costs about what
// counting some dozens of small files does, which a short run does without,
// and little beside reading a few large files.
struct read_choice {
    read_path path = read_path::ring;
    long long files_before_ring = 64;
    long long bytes_before_ring = 4 << 20;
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

// Where a reader takes its jobs and hands them back counted. A reader that
// holds jobs in flight says how many: the feed may then keep the waiting
// jobs for other readers.
struct job_feed {
    file_job* (*take)(void* context, unsigned held);  // the next job, or nullptr when none is for it now
    void (*counted)(void* context, file_job& job);    // the job is counted: done may be set
    void* context;
    // The reader is about to wait for what may take long, holding no job:
    // the feed lets others count the jobs it would hand out next. May be null.
    void (*let_go)(void* context) = nullptr;
};

// Counts the feed's jobs until it gives none and none is in flight.
void read_jobs(file_reader& reader, job_feed feed);
