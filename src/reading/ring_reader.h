// The reader that keeps many files in flight through a file ring, as one
// loop over its slots: each completion feeds its file's scan, then either
// queues that file's next read like any other request or finishes the file.
// Each file is opened and its first block read in one go; a file that the
// first block holds whole is scanned from it, and a regular file that fills
// it is read on. Anything else (a link, a file that gave nothing or failed)
// is counted again with the blocking calls, which ask its type. A ring that
// fails as a whole hands every file in flight to the blocking calls, from
// its start.
#pragma once

#include "job_feed.h"

struct ring_reader;

// A ring reader for the calling thread, or nullptr when the system gives no
// ring or memory is short. Where the files counted before it were small, it
// fills its first slots from the start; else it takes two files at first.
// It has at most most_questions questions of what a file is in flight (at
// least one): each answer lends the process a descriptor for a moment.
ring_reader* open_ring_reader(bool small_files_before, unsigned most_questions);
void close_ring_reader(ring_reader* reader);

// Counts the feed's jobs until it gives none and none is in flight; files
// that need the blocking calls use buffer. False when the ring failed as a
// whole: the files in flight are counted then, and the ring is of no more use.
bool read_jobs_on_ring(ring_reader& reader, unsigned char* buffer, job_feed feed);
