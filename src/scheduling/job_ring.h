// The ring of parts handed over to be counted and not yet taken. One thread,
// the report's, places jobs and publishes them a few at a time; any thread
// takes the oldest with one atomic step. The ring keeps its own bound: a job
// is placed only while fewer than size jobs are untaken, so that no slot is
// written again before it has been taken.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "file_part.h"

struct job_ring {
    // The placing thread writes slot placed % size and then advances placed;
    // published follows placed in batches. A taker takes slot claimed % size
    // by advancing claimed.
    std::unique_ptr<std::atomic<file_part*>[]> slots;
    std::uint64_t size = 0;
    std::uint64_t placed = 0;
    alignas(64) std::atomic<std::uint64_t> published{0};
    alignas(64) std::atomic<std::uint64_t> claimed{0};
};

// Makes room for size jobs (at least one); false when there is no memory.
bool make_job_ring(job_ring& ring, std::uint64_t size);
void free_job_ring(job_ring& ring);
inline bool has_slots(const job_ring& ring) { return ring.slots != nullptr; }

// Whether size jobs are placed and untaken: place_job would refuse.
inline bool ring_full(const job_ring& ring) { return ring.placed - ring.claimed.load() >= ring.size; }

// Places a job, not yet visible to takers; false, and nothing placed, when
// the ring is full.
bool place_job(job_ring& ring, file_part& job);

// Makes every placed job visible to takers.
inline void publish_jobs(job_ring& ring) { ring.published.store(ring.placed); }
inline std::uint64_t unpublished(const job_ring& ring)
{
    return ring.placed - ring.published.load(std::memory_order_relaxed);
}

inline std::uint64_t untaken(const job_ring& ring) { return ring.published.load() - ring.claimed.load(); }
inline bool jobs_waiting(const job_ring& ring) { return ring.claimed.load() < ring.published.load(); }

// Takes the oldest published job, or nullptr when there is none.
file_part* take_job(job_ring& ring);

// Whether a job placed in the ring has been taken, by a worker or by the placing thread.
inline bool job_taken(const job_ring& ring, const file_part& job) { return job.slot < ring.claimed.load(); }

// Takes this very job if it is published and nobody has taken it yet.
bool take_this_job(job_ring& ring, file_part& job);
