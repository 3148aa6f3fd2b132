/*
 * Passes jobs from one placing thread to competing takers by running counts, reduced modulo the
 * size only to pick a slot.
 */
#include "job_ring.h"

#include <new>

bool make_job_ring(job_ring& ring, std::uint64_t size)
{
    ring.size = size < 1 ? 1 : size;
    ring.slots.reset(new (std::nothrow) std::atomic<file_part*>[ring.size]());
    return ring.slots != nullptr;
}

void free_job_ring(job_ring& ring)
{
    ring.slots.reset();
    ring.size = 0;
}

bool place_job(job_ring& ring, file_part& job)
{
    if (!ring.slots || ring_full(ring)) return false;
    job.slot = ring.placed;
    // Relaxed is enough, since the later store to published orders this write before a taker's
    // read. With size 4, placed 5 reuses slot 1.
    ring.slots[ring.placed % ring.size].store(&job, std::memory_order_relaxed);
    ++ring.placed;
    return true;
}

// The slot is read before the claim: once claimed, it may be written again at once.
file_part* take_job(job_ring& ring)
{
    std::uint64_t next = ring.claimed.load();
    while (next < ring.published.load()) {
        file_part* job = ring.slots[next % ring.size].load();
        // A failed exchange reloads next from claimed, so the job just read is dropped and the
        // loop tries again.
        if (ring.claimed.compare_exchange_weak(next, next + 1)) return job;
    }
    return nullptr;
}

bool take_this_job(job_ring& ring, file_part& job)
{
    std::uint64_t slot = job.slot;
    // An untaken job behind older ones is refused too, as advancing claimed past it would skip
    // them.
    return slot < ring.published.load() && ring.claimed.load() == slot &&
           ring.claimed.compare_exchange_strong(slot, slot + 1);
}
