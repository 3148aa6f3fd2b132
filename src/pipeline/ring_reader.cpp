#include "ring_reader.h"

#include <new>

#include "platform/file_ring.h"

namespace {

// Files in flight at once, and the first block each is read into: a small
// source file fits whole (on /usr/include, nine in ten files are smaller),
// and the blocks of a thread's files in flight stay within 1 MiB.
constexpr unsigned files_in_flight = 32;
constexpr std::size_t first_block_size = 32 * 1024;
constexpr std::size_t first_block_alignment = 4096;

}  // namespace

struct ring_reader {
    platform_file_ring* ring = nullptr;
    unsigned char* blocks = nullptr;          // files_in_flight first blocks
    file_job* in_slot[files_in_flight] = {};  // the job each slot reads, or nullptr
    unsigned free_slots[files_in_flight] = {};
    unsigned free_count = 0;
    bool failed = false;  // the ring failed as a whole: the blocking calls from now on
};

namespace {

unsigned char* first_block(ring_reader& reader, unsigned slot) { return reader.blocks + slot * first_block_size; }

void free_blocks(unsigned char* blocks)
{
    if (blocks) ::operator delete (blocks, std::align_val_t{first_block_alignment});
}

// Counts a job whose ring read has its outcome.
void count_outcome(ring_reader& reader, const ring_outcome& outcome, unsigned char* buffer)
{
    file_job& job = *reader.in_slot[outcome.slot];
    if (!outcome.opened && !platform_ring_reached_link(outcome.error)) {
        clear_job_results(job);
        if (platform_not_a_file(outcome.error))
            job.not_a_file = true;
        else
            job.open_error = outcome.error;
    } else if (outcome.opened && outcome.bytes > 0 && static_cast<std::size_t>(outcome.bytes) < first_block_size) {
        count_whole_file(job, first_block(reader, outcome.slot), static_cast<std::size_t>(outcome.bytes));
    } else {
        count_job(job, buffer);
    }
}

// The ring failed as a whole: every file in flight is counted with the
// blocking calls, and so is every file from now on.
void count_in_flight_here(ring_reader& reader, unsigned char* buffer, job_feed feed)
{
    reader.failed = true;
    for (file_job*& job : reader.in_slot) {
        if (!job) continue;
        count_job(*job, buffer);
        feed.counted(feed.context, *job);
        job = nullptr;
    }
}

}  // namespace

ring_reader* open_ring_reader()
{
    auto* reader = new (std::nothrow) ring_reader;
    if (!reader) return nullptr;
    reader->blocks = static_cast<unsigned char*>(
        ::operator new (files_in_flight* first_block_size, std::align_val_t{first_block_alignment}, std::nothrow));
    reader->ring = reader->blocks ? platform_open_file_ring(files_in_flight) : nullptr;
    if (!reader->ring) {
        close_ring_reader(reader);
        return nullptr;
    }
    for (unsigned slot = 0; slot < files_in_flight; ++slot) reader->free_slots[slot] = files_in_flight - 1 - slot;
    reader->free_count = files_in_flight;
    return reader;
}

void close_ring_reader(ring_reader* reader)
{
    if (!reader) return;
    platform_close_file_ring(reader->ring);  // first: nothing writes into the blocks once it is closed
    free_blocks(reader->blocks);
    delete reader;
}

void read_jobs_on_ring(ring_reader& reader, unsigned char* buffer, job_feed feed)
{
    ring_outcome outcomes[files_in_flight];
    for (;;) {
        // Fill the free slots with what waits, then count what completes.
        while (!reader.failed && reader.free_count > 0) {
            file_job* const job = feed.take(feed.context);
            if (!job) break;
            const unsigned slot = reader.free_slots[reader.free_count - 1];
            if (!platform_ring_read_file(reader.ring, slot, job->directory, job->name, first_block(reader, slot),
                                         first_block_size)) {
                count_job(*job, buffer);
                feed.counted(feed.context, *job);
                continue;
            }
            reader.in_slot[slot] = job;
            reader.free_count -= 1;
        }
        if (reader.failed) {
            while (file_job* job = feed.take(feed.context)) {
                count_job(*job, buffer);
                feed.counted(feed.context, *job);
            }
            return;
        }
        if (reader.free_count == files_in_flight) return;
        int error = 0;
        const int given = platform_ring_outcomes(reader.ring, outcomes, static_cast<int>(files_in_flight), error);
        if (given == 0) {
            count_in_flight_here(reader, buffer, feed);
            continue;
        }
        for (int i = 0; i < given; ++i) {
            const unsigned slot = outcomes[i].slot;
            file_job& job = *reader.in_slot[slot];
            count_outcome(reader, outcomes[i], buffer);
            reader.in_slot[slot] = nullptr;
            reader.free_slots[reader.free_count++] = slot;
            feed.counted(feed.context, job);
        }
    }
}
