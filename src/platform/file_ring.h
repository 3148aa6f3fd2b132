// Reading many files at once through a ring that the kernel works off
// (io_uring on Linux), on descriptors that the ring registers for itself:
// they never enter the process's descriptor table, whose one lock every
// open and close of a process takes. Each file takes one slot of the ring's
// table from its open until the slot is used again; a ring is used by one
// thread. Where the system has no such ring, or refuses one, opening a ring
// fails and files are read with the blocking calls of platform.h.
#pragma once

#include <cstddef>

#include "platform.h"

struct platform_file_ring;

// A ring with a table of slots registered descriptors, or nullptr when the
// system gives none (not built in, refused, or short of memory or descriptors).
platform_file_ring* platform_open_file_ring(unsigned slots);

// Closes the ring and every descriptor still in its table, at once: it never
// waits for a read the kernel took. True when no such read is left (the
// outcomes come by now are taken): the buffers handed to the ring are the
// caller's again. False when the kernel may still write into them: they
// must not be freed.
bool platform_close_file_ring(platform_file_ring* ring);

// Queues the reading of a file of a held directory, by its bare name, into a
// free slot: it is opened as platform_open_file opens it, but never through a
// link (a link fails with the error platform_ring_reached_link tells); what
// was opened is then tested for a named pipe, which is never read (its
// outcome says not_a_file), and up to size bytes of anything else are read
// into buffer without waiting: a read that would wait, or that the file
// cannot make without waiting, fails (EAGAIN, EOPNOTSUPP). Both stay the
// caller's until the slot's outcome is given. False when nothing could be
// queued: the ring has failed as a whole, and takes nothing more.
bool platform_ring_read_file(platform_file_ring* ring, unsigned slot, const platform_directory* directory,
                             const char* name, void* buffer, std::size_t size);

// Queues a further read of the file in a slot whose outcome was given with
// an open file: up to size bytes from offset into buffer; without may_wait
// (a file not yet known to be a regular file), a read that would wait fails
// as a first read does. Its outcome comes as a slot's does, opened. False
// when nothing could be queued, as above.
bool platform_ring_read_more(platform_file_ring* ring, unsigned slot, void* buffer, std::size_t size, long long offset,
                             bool may_wait);

// Queues the question of what the file open in a slot is, asked of what
// the slot opened and never of its name. Its outcome comes as a slot's does,
// opened and asked. With lend, the descriptor of a regular file may be lent
// on to the caller (the outcome says lent), for reads on the calling thread
// (platform_ring_read_lent) until platform_ring_end_lent; one slot's at a
// time: an outcome that lends comes alone, so that no other outcome is
// taken while the caller holds the loan, and the next wait for outcomes,
// the next request of its slot and the close end it.
// False when nothing could be queued, as above.
bool platform_ring_ask_file(platform_file_ring* ring, unsigned slot, bool lend);

// Reads up to size bytes from offset of the file lent from a slot into
// buffer, never waiting: what it gave, or -1 with error set, EAGAIN (or
// EOPNOTSUPP, where the system cannot read without waiting) when the data
// is not in memory.
long platform_ring_read_lent(platform_file_ring* ring, unsigned slot, void* buffer, std::size_t size, long long offset,
                             int& error);

// Ends the loan of the slot's file, if it is lent.
void platform_ring_end_lent(platform_file_ring* ring, unsigned slot);

// What a slot's open file is, as platform_ring_ask_file found.
enum class ring_file_type {
    unknown,  // the system could not say (a kernel too old to ask a slot's file)
    regular,
    other,  // a pipe, a device, a directory: no file to count
};

// What became of a queued file.
struct ring_outcome {
    unsigned slot = 0;
    bool opened = false;
    long bytes = 0;           // when opened: what the read gave, or -1 when it failed
    int error = 0;            // why the open or the read failed
    bool not_a_file = false;  // what was opened is a named pipe: nothing was read
    bool asked = false;       // the answer of platform_ring_ask_file: type and size, no read
    bool lent = false;        // when asked: the regular file's descriptor is lent to the caller
    ring_file_type type = ring_file_type::unknown;
    long long size = -1;  // of a regular file, when asked
};

// Hands every queued file to the system and waits until at least one queued
// file has its outcome; fills up to max outcomes and returns how many. 0 when
// nothing is queued, or the ring failed as a whole (error set: a submit
// failed, or a completion came that no request asked for): the files in
// flight then have no outcome, and platform_close_file_ring ends them.
int platform_ring_outcomes(platform_file_ring* ring, ring_outcome* outcomes, int max, int& error);

// Whether an open failed because the name is a link, which the ring never follows.
bool platform_ring_reached_link(int error);
