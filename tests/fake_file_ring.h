// An in-process stand-in for the file ring of platform/file_ring.h, linked
// in its place into the ring reader's own tests. Its "kernel" opens and
// reads the files with the blocking calls when their outcomes are given,
// in an order, in pieces and with failures that a script chooses, and it
// checks that the reader uses it as the ring's contract asks.
#pragma once

#include <cstddef>
#include <string>

struct fake_ring_script {
    unsigned seed = 1;            // the order outcomes are given in, and how many at a time
    bool refuse = false;          // no ring is had
    std::size_t further_cap = 0;  // further reads give at most this many bytes (0: what they ask)
    bool halve_reads = false;     // every read, the first too, gives at most half of what it asks (rounded up)
    bool answer_unknown = false;  // asked what a slot's file is, the system cannot say
    int further_error = 0;        // further reads fail with this error ...
    int further_error_every = 0;  // ... every this many of them (0: never)
    int first_read_error = 0;     // first reads fail, opened, with this error, every this many
    int first_read_error_every = 0;
    // Asked to lend a regular file's descriptor, the ring lends none, as a
    // system that cannot read without waiting; reads of a lent file give at
    // most further_cap bytes (halved with halve_reads) and fail with
    // lent_error every lent_error_every of them.
    bool lend_none = false;
    int lent_error = 0;
    int lent_error_every = 0;
    // Once asked, a file larger than 32 KiB grows by 5000 bytes of text, or
    // is cut to half its size: reads then end at the size asked, or at a
    // read that gives nothing.
    bool grow_after_ask = false;
    bool shrink_after_ask = false;
    int failing_queue = 0;      // the n-th request queued is refused, failing the ring (0: none)
    int failing_wait = 0;       // the n-th wait for outcomes of each ring fails it (0: none)
    int stray_outcome = 0;      // a wait from the n-th on gives, once, an outcome for a slot that holds no file
    int duplicate_outcome = 0;  // a wait from the n-th on gives, once, a slot's outcome twice
    int foreign_outcome = 0;    // the n-th wait gives an outcome for a slot the ring does not have
    int oversized_outcome = 0;  // the n-th wait gives a read more bytes than it asked for
    // A failed ring's kernel still holds the reads it took when the ring is
    // closed (a wait that fails hands what was queued to it first): their
    // buffers stay its own, and it writes into them when release_held_reads
    // is called. With close_waits, the close waits until then (10 s at most).
    bool hold_at_close = false;
    bool close_waits = false;
    unsigned most_slots =
        0;  // a ring with a longer table of slots is refused, as under a limit on descriptors (0: none)
};

// What the fake saw, since it was last reset.
struct fake_ring_record {
    int rings_opened = 0;
    int rings_closed = 0;
    int requests = 0;  // files and further reads queued
    int first_reads = 0;
    int further_reads = 0;
    int asks = 0;              // questions of what a slot's file is
    int loans = 0;             // descriptors lent to the reader
    int lent_reads = 0;        // reads of them
    int most_in_flight = 0;    // requests in flight at a wait
    int most_questions = 0;    // questions of what a file is in flight at a wait, in one ring
    unsigned table_slots = 0;  // of the last ring opened
    unsigned slots_used = 0;   // one past the highest slot a request was queued into
    int waits = 0;
    int misuses = 0;                  // a request against the contract: a busy slot, a slot with no open file
    int taken_at_close = 0;           // reads the kernel had taken and not completed when a ring closed
    int untaken_at_close = 0;         // requests queued that never reached the kernel
    int held_at_close = 0;            // reads the kernel went on holding after their ring closed
    bool close_wait_ran_out = false;  // a close that waits was not released within its 10 s
    std::string first_misuse;
};

// The script the rings opened from now on follow, and what they saw: both reset.
void reset_fake_ring(const fake_ring_script& script);
const fake_ring_record& fake_ring_seen();

// The reads held past their ring's close complete: the "kernel" writes into
// their buffers, and a close that waits for them returns. Thread-safe.
void release_held_reads();
