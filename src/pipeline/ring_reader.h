// The reader that keeps many files in flight through a file ring. Each file
// is opened and its first block read in one go; a file that the first block
// holds whole is scanned from it. Anything else (a link, a file that gave
// nothing, failed, or fills the block) is counted again with the blocking
// calls, which ask its type and read it to its end.
#pragma once

#include "file_reader.h"

// A ring reader for the calling thread, or nullptr when the system gives no ring or memory is short.
ring_reader* open_ring_reader();
void close_ring_reader(ring_reader* reader);

// Counts the feed's jobs until it gives none and none is in flight; files
// that need the blocking calls use buffer. False when the ring failed as a
// whole: the files in flight are counted then, and the ring is of no more use.
bool read_jobs_on_ring(ring_reader& reader, unsigned char* buffer, job_feed feed);
