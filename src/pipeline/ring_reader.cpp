#include "ring_reader.h"

#include <cstring>
#include <new>

#include "platform/file_ring.h"
#include "scanner/line_scanner.h"

namespace {

// Files in flight at once, and the first block each is read into: a small
// source file fits whole (on /usr/include, nine in ten files are smaller),
// and the blocks of a thread's files in flight stay within 512 KiB. More in
// flight gained nothing measurable on a tree of tiny files.
constexpr unsigned files_in_flight = 16;
constexpr std::size_t first_block_size = 32 * 1024;
constexpr std::size_t first_block_alignment = 4096;

}  // namespace

struct ring_reader {
    platform_file_ring* ring = nullptr;
    unsigned char* blocks = nullptr;          // files_in_flight first blocks
    file_job* in_slot[files_in_flight] = {};  // the job each slot reads, or nullptr
    unsigned free_slots[files_in_flight] = {};
    unsigned free_count = 0;
    // Outcomes that came while a larger file was read on: at most one a slot.
    ring_outcome put_by[files_in_flight];
    unsigned put_by_count = 0;
};

namespace {

unsigned char* first_block(ring_reader& reader, unsigned slot) { return reader.blocks + slot * first_block_size; }

void free_blocks(unsigned char* blocks)
{
    if (blocks) ::operator delete (blocks, std::align_val_t{first_block_alignment});
}

// The next outcomes: those put by first, else what the ring gives, waiting
// for at least one. 0 when the ring failed as a whole.
int next_outcomes(ring_reader& reader, ring_outcome* outcomes)
{
    if (reader.put_by_count > 0) {
        const unsigned count = reader.put_by_count;
        for (unsigned i = 0; i < count; ++i) outcomes[i] = reader.put_by[i];
        reader.put_by_count = 0;
        return static_cast<int>(count);
    }
    int error = 0;
    return platform_ring_outcomes(reader.ring, outcomes, static_cast<int>(files_in_flight), error);
}

// A file larger than its first block, read on through the ring from its slot
// into the thread's block; the other slots' outcomes are put by meanwhile.
struct ring_file_blocks {
    ring_reader* reader;
    unsigned slot;
    unsigned char* buffer;
    const unsigned char* first;
    long long size;  // when the file was asked for
    long long bytes_read = first_block_size;
    bool first_given = false;
    bool at_end = false;
};

block_status next_ring_block(void* context, const unsigned char*& begin, const unsigned char*& end)
{
    ring_file_blocks& blocks = *static_cast<ring_file_blocks*>(context);
    if (!blocks.first_given) {
        blocks.first_given = true;
        begin = blocks.first;
        end = blocks.first + first_block_size;
        return block_status::block;
    }
    if (blocks.at_end) return block_status::end;
    ring_reader& reader = *blocks.reader;
    if (!platform_ring_read_more(reader.ring, blocks.slot, blocks.buffer, file_block_size, blocks.bytes_read))
        return block_status::failed;
    ring_outcome outcomes[files_in_flight];
    for (;;) {
        int error = 0;
        const int given = platform_ring_outcomes(reader.ring, outcomes, static_cast<int>(files_in_flight), error);
        if (given == 0) return block_status::failed;
        long count = -2;
        for (int i = 0; i < given; ++i) {
            if (outcomes[i].slot == blocks.slot)
                count = outcomes[i].bytes;
            else
                reader.put_by[reader.put_by_count++] = outcomes[i];
        }
        if (count == -2) continue;
        if (count < 0) return block_status::failed;
        if (count == 0) return block_status::end;
        blocks.bytes_read += count;
        // As on the blocking path: a short read that brings the count to the size ends the file.
        blocks.at_end = static_cast<std::size_t>(count) < file_block_size && blocks.bytes_read == blocks.size;
        begin = blocks.buffer;
        end = blocks.buffer + count;
        return block_status::block;
    }
}

// A file that fills its first block: read on from its slot where its name
// is still a regular file's, else counted as the blocking calls count it.
void count_larger_file(ring_reader& reader, file_job& job, unsigned slot, unsigned char* buffer)
{
    ring_file_blocks blocks{&reader, slot, buffer, first_block(reader, slot), -1};
    if (!buffer || !platform_ring_file_size(job.directory, job.name, blocks.size)) {
        count_job(job, buffer);
        return;
    }
    clear_job_results(job);
    line_scanner scanner({next_ring_block, &blocks});
    line_kind_counts lines;
    if (scanner.count_lines(lines.of_kind) == SCAN_READ_FAILED) job.fatal_message = scanner_read_failed;
    job.tally = tally_of(lines);
    job.default_rule_bytes = scanner.default_rule_bytes();
    job.bytes_read = blocks.bytes_read;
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
    } else if (outcome.opened && static_cast<std::size_t>(outcome.bytes) == first_block_size) {
        count_larger_file(reader, job, outcome.slot, buffer);
    } else {
        // A link, nothing read, or a failed read: the blocking calls ask the type.
        count_job(job, buffer);
    }
}

// The ring failed as a whole: every file in flight is counted with the blocking calls.
void count_in_flight_here(ring_reader& reader, unsigned char* buffer, job_feed feed)
{
    reader.put_by_count = 0;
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
    // Touched once here: the kernel's copies into pages not yet touched each
    // stopped for a page fault, and cost more than the blocks' reads.
    if (reader->blocks) std::memset(reader->blocks, 0, files_in_flight * first_block_size);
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

bool read_jobs_on_ring(ring_reader& reader, unsigned char* buffer, job_feed feed)
{
    ring_outcome outcomes[files_in_flight];
    for (;;) {
        // Fill the free slots with what waits, then count what completes.
        while (reader.free_count > 0) {
            file_job* const job = feed.take(feed.context, files_in_flight - reader.free_count);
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
        if (reader.free_count == files_in_flight) return true;
        const int given = next_outcomes(reader, outcomes);
        if (given == 0) {
            count_in_flight_here(reader, buffer, feed);
            return false;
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
