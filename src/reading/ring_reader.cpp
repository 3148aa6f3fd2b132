#include "ring_reader.h"

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <new>

#include "file_count.h"
#include "platform/file_ring.h"
#include "scanner/file_scan.h"

namespace {

// Files in flight at once, and the first block each is read into: a small
// source file fits whole (on /usr/include, nine in ten files are smaller),
// and the first blocks of a thread's files in flight take 512 KiB, the large
// blocks below 256 KiB more. Where the files are in memory, more in flight
// cost more than they gained (64 at once took 1.03 to 1.10 times as long,
// warm, on two processors and on 15).
//
// Where the reads wait on the device, the files in flight are what bounds
// the run: every files_a_step first reads that would have waited (they
// never wait: they fail with EAGAIN, and the file is read again once it is
// known to be a regular file) add files_a_step slots, up to
// most_files_in_flight. Their first blocks are smaller, 8 KiB (six in ten
// files of /usr/include fit), and had when the depth first grows: a run
// from memory never touches them (bench/README.md has the figures).
//
// What a file is, is decided by what the slot opened: the ring leaves out a
// named pipe at its open, and a file whose reads do not show a regular
// file's (nothing read, a read that failed or would wait, a full first
// block) is asked what it is before it is read any further. A file not yet
// asked is read no further than its first block, each read never waiting;
// one asked is read no further than its size. A short read alone ends no
// file: it ends at a read that gives nothing, or at the size asked.
constexpr unsigned files_at_first = 16;
constexpr unsigned files_a_step = 16;
constexpr unsigned most_files_in_flight = 64;
constexpr std::size_t first_block_size = 32 * 1024;  // of the first files_at_first slots
constexpr std::size_t deep_block_size = 8 * 1024;    // of the slots past them
static_assert((most_files_in_flight - files_at_first) % files_a_step == 0, "the depth grows to its most in steps");

// Files larger than their first block read on in blocks of the blocking
// path's size, as many at once as there are of these; the others wait,
// their slots parked, for one to come free: read on in their 32 KiB first
// blocks, a tree of large files took four times the requests of the
// blocking path's reads. The blocks are had with the first larger file: a
// tree of small files never touches them; without memory for them, larger
// files read on in their first blocks.
constexpr unsigned large_blocks = 2;
constexpr std::size_t large_block_size = file_block_size;

// A reader that holds files takes another only while it holds fewer than
// its window: one more for each file that ends no larger than a large
// block, half as many (no fewer than the large blocks) for each that is
// larger; a first read that would wait opens it to every slot, as files
// in flight are what a run from the device waits on. Taken all
// at once, up to the slots, a tree of large files went to the first few
// threads whose rings opened, 16 files each read two at a time, while the
// walk started no more threads for want of files waiting (100 files of 1.4
// MiB on 15 processors: 5 threads against the blocking path's 10, 1.3
// times its time). It starts at the large blocks, or at the first slots
// where the files counted before the ring opened were small.
constexpr unsigned least_window = large_blocks;

constexpr std::size_t block_alignment = 4096;
constexpr std::size_t first_blocks_size = files_at_first * first_block_size;
constexpr std::size_t deep_blocks_size = (most_files_in_flight - files_at_first) * deep_block_size;
constexpr std::size_t large_blocks_size = large_blocks * large_block_size;

// A further read that the system asks to be tried again is, this often; then
// the file is counted with the blocking calls.
constexpr int tries_of_a_read = 3;

// Where a slot's file is, and what it has in flight.
enum class slot_state {
    free,            // no file
    opening,         // its open and first read
    reading_first,   // a further read into its first block, never waiting: what the file is is not asked yet
    asking,          // the question of what the file is
    reading,         // a regular file of scan.size bytes: a further read
    parked,          // a regular file, waiting for a large block: nothing in flight
    waiting_to_ask,  // to be asked what it is once fewer questions are in flight: nothing in flight
};

// One file in flight: its job, the scan its blocks are fed into, and where its reads go.
struct ring_slot {
    file_job* job = nullptr;
    slot_state state = slot_state::free;
    file_scan scan;
    unsigned char* block = nullptr;
    std::size_t block_size = 0;
    int large = -1;             // the large block it reads into, or -1
    std::size_t asked = 0;      // bytes the read in flight asks for
    bool first_failed = false;  // its first read failed: read again once it is known
    int tries = 0;              // of its read now in flight
};

// Slots with nothing in flight, waiting their turn: the first to wait first.
struct slot_queue {
    unsigned slots[most_files_in_flight] = {};
    unsigned count = 0;
};

void wait_in(slot_queue& queue, unsigned slot) { queue.slots[queue.count++] = slot; }

// Hands slots from the front to resume while their turn has come; false
// as soon as resume fails.
template <class turn, class action>
bool resume_waiting(slot_queue& queue, turn has_come, action resume)
{
    unsigned taken = 0;
    while (taken < queue.count && has_come())
        if (!resume(queue.slots[taken++])) return false;
    std::copy(queue.slots + taken, queue.slots + queue.count, queue.slots);
    queue.count -= taken;
    return true;
}

}  // namespace

struct ring_reader {
    platform_file_ring* ring = nullptr;
    unsigned char* blocks = nullptr;     // the first blocks of the first slots
    unsigned char* deep = nullptr;       // those of the slots past them, once the depth grew
    unsigned char* large = nullptr;      // the large blocks, once a larger file came
    bool deep_refused = false;           // there was no memory for the deeper slots' blocks
    bool large_refused = false;          // there was no memory for the large blocks
    unsigned reads_that_would_wait = 0;  // first reads, since the depth last grew
    unsigned table_slots = 0;            // the ring's table: the most the depth may grow to
    unsigned depth = 0;                  // the slots in use
    unsigned window = least_window;      // files it takes while it holds any

    // The blocks touched so far: only those used are (touch_first_block).
    std::bitset<most_files_in_flight> first_touched;
    std::bitset<large_blocks> large_touched;

    ring_slot slots[most_files_in_flight];
    unsigned free_slots[most_files_in_flight] = {};
    unsigned free_count = 0;
    unsigned free_large[large_blocks] = {};
    unsigned free_large_count = 0;
    slot_queue parked;  // slots waiting for a large block
    // Questions of what a file is in flight, and their bound: each answer
    // lends the process a descriptor until it is looked at, and the run's
    // budget of descriptors holds so many for each ring.
    unsigned questions = 0;
    unsigned most_questions = files_at_first;
    slot_queue waiting_to_ask;
    ring_reader* next_left = nullptr;  // on the list of readers whose blocks were left to the kernel
};

namespace {

// Readers whose closed ring left their blocks to the kernel, kept with them
// for the rest of the run: the memory is the kernel's to write into.
std::atomic<ring_reader*> left_to_kernel{nullptr};

std::size_t first_size(unsigned slot) { return slot < files_at_first ? first_block_size : deep_block_size; }

unsigned char* first_block(ring_reader& reader, unsigned slot)
{
    if (slot < files_at_first) return reader.blocks + slot * first_block_size;
    return reader.deep + (slot - files_at_first) * deep_block_size;
}

unsigned char* large_block(ring_reader& reader, unsigned index) { return reader.large + index * large_block_size; }

unsigned char* new_blocks(std::size_t size)
{
    return static_cast<unsigned char*>(::operator new (size, std::align_val_t{block_alignment}, std::nothrow));
}

// A block is touched once, before its first read: the kernel's copies into
// pages not yet touched each stopped for a page fault, and cost more than
// the blocks' reads. Only blocks used are touched: a tree of large files
// uses two or three of the 16 first blocks, and the page faults of the
// rest cost the threads more than the ring saved them.
void touch_first_block(ring_reader& reader, unsigned slot)
{
    if (reader.first_touched[slot]) return;
    std::memset(first_block(reader, slot), 0, first_size(slot));
    reader.first_touched[slot] = true;
}

void free_blocks(unsigned char* blocks)
{
    if (blocks) ::operator delete (blocks, std::align_val_t{block_alignment});
}

// Whether the large blocks are there, had now if need be.
bool has_large_blocks(ring_reader& reader)
{
    if (!reader.large && !reader.large_refused) {
        reader.large = new_blocks(large_blocks_size);
        reader.large_refused = !reader.large;
    }
    return reader.large != nullptr;
}

// The job of a slot is counted: the slot is free for the next file.
void release(ring_reader& reader, unsigned slot, job_feed jobs)
{
    ring_slot& s = reader.slots[slot];
    file_job& job = *s.job;
    if (s.large >= 0) reader.free_large[reader.free_large_count++] = static_cast<unsigned>(s.large);
    s = ring_slot{};
    reader.free_slots[reader.free_count++] = slot;
    jobs.counted(jobs.context, job);
}

// A file ended no larger than a large block, or was found larger: the window grows or shrinks.
void small_file_seen(ring_reader& reader) { reader.window = std::min(reader.window + 1, most_files_in_flight); }

void large_file_seen(ring_reader& reader) { reader.window = std::max(reader.window / 2, least_window); }

void finish_slot(ring_reader& reader, unsigned slot, job_feed jobs)
{
    ring_slot& s = reader.slots[slot];
    if (s.scan.bytes_read <= static_cast<long long>(large_block_size)) small_file_seen(reader);
    finish(s.scan);
    take_scan_results(*s.job, s.scan);
    release(reader, slot, jobs);
}

// The file is counted again, from its start, with the blocking calls.
void count_blocking(ring_reader& reader, unsigned slot, unsigned char* buffer, job_feed jobs)
{
    count_job(*reader.slots[slot].job, buffer);
    release(reader, slot, jobs);
}

// Queues the slot's next read, at the end of what its scan has been fed: of
// a file not yet asked, into its first block and without waiting, no
// further than the first block's size; of a regular file, no further than
// its size, in a large block where one is free and more than a first block
// is left.
bool read_on(ring_reader& reader, unsigned slot)
{
    ring_slot& s = reader.slots[slot];
    const auto fed = static_cast<std::size_t>(s.scan.bytes_read);
    if (s.state == slot_state::reading_first) {
        s.asked = first_size(slot) - fed;
        return platform_ring_read_more(reader.ring, slot, first_block(reader, slot), s.asked, s.scan.bytes_read, false);
    }
    const std::size_t left = bytes_to_read(s.scan, large_block_size);
    if (s.large < 0 && left > first_size(slot) && reader.free_large_count > 0 && has_large_blocks(reader)) {
        const unsigned index = reader.free_large[--reader.free_large_count];
        s.large = static_cast<int>(index);
        s.block = large_block(reader, index);
        s.block_size = large_block_size;
        if (!reader.large_touched[index]) std::memset(s.block, 0, large_block_size);
        reader.large_touched[index] = true;
    }
    s.asked = bytes_to_read(s.scan, s.block_size);
    return platform_ring_read_more(reader.ring, slot, s.block, s.asked, s.scan.bytes_read, true);
}

// Asks what the slot's file is, of what the slot opened; a file whose first
// block was read without waiting may be lent to be read on here. With as
// many questions in flight as the bound allows, the slot waits its turn.
bool ask_file(ring_reader& reader, unsigned slot)
{
    ring_slot& s = reader.slots[slot];
    if (reader.questions >= reader.most_questions) {
        s.state = slot_state::waiting_to_ask;
        wait_in(reader.waiting_to_ask, slot);
        return true;
    }
    s.state = slot_state::asking;
    reader.questions += 1;
    const bool lend = !s.first_failed && static_cast<std::size_t>(s.scan.bytes_read) >= first_size(slot);
    return platform_ring_ask_file(reader.ring, slot, lend);
}

// Slots waiting to ask are asked, the first to wait first, while the bound allows.
bool ask_waiting(ring_reader& reader)
{
    return resume_waiting(
        reader.waiting_to_ask, [&] { return reader.questions < reader.most_questions; },
        [&](unsigned slot) { return ask_file(reader, slot); });
}

bool tried_again_later(int error) { return error == EINTR || error == EAGAIN; }

// A regular file's next read from the ring, or its slot parked until a large block is free.
bool read_on_in_ring(ring_reader& reader, unsigned slot)
{
    ring_slot& s = reader.slots[slot];
    // No large block is free only once they are had: without them, read_on reads on in the first block.
    if (bytes_to_read(s.scan, large_block_size) > first_size(slot) && reader.free_large_count == 0) {
        s.state = slot_state::parked;
        wait_in(reader.parked, slot);
        return true;
    }
    return read_on(reader, slot);
}

// A regular file whose first block was read without waiting is read on
// here, from the descriptor the ring lent, into the blocking calls' buffer,
// as they read it: the rest of a file in memory is a copy that the ring
// only adds its requests, its large blocks and their page faults to (100
// files of 1.4 MiB on 15 processors: bench/README.md). Each read never
// waits: at one that would, the ring reads the rest; at one that fails,
// the blocking calls count the file again. False when the ring failed.
bool read_lent_on(ring_reader& reader, unsigned slot, unsigned char* buffer, job_feed jobs)
{
    ring_slot& s = reader.slots[slot];
    for (int tries = 1;;) {
        int error = 0;
        const long count = platform_ring_read_lent(reader.ring, slot, buffer, bytes_to_read(s.scan, file_block_size),
                                                   s.scan.bytes_read, error);
        if (count < 0 && error == EINTR && tries < tries_of_a_read) {
            tries += 1;
            continue;
        }
        if (count < 0) {
            platform_ring_end_lent(reader.ring, slot);
            if (error == EAGAIN || error == EOPNOTSUPP) return read_on_in_ring(reader, slot);
            count_blocking(reader, slot, buffer, jobs);
            return true;
        }
        tries = 1;
        feed(s.scan, buffer, buffer + count);
        if (read_ends_file(s.scan, static_cast<std::size_t>(count))) {
            platform_ring_end_lent(reader.ring, slot);
            finish_slot(reader, slot, jobs);
            return true;
        }
    }
}

void leave_out(ring_reader& reader, unsigned slot, job_feed jobs)
{
    file_job& job = *reader.slots[slot].job;
    clear_job_results(job);
    job.not_a_file = true;
    release(reader, slot, jobs);
}

// Slots from first up to last are free, the first of them to be taken first.
void add_free_slots(ring_reader& reader, unsigned first, unsigned last)
{
    for (unsigned slot = last; slot > first; --slot) reader.free_slots[reader.free_count++] = slot - 1;
}

// files_a_step more slots, where the ring's table has them and their blocks can be had.
void deepen(ring_reader& reader)
{
    reader.reads_that_would_wait = 0;
    if (reader.depth + files_a_step > reader.table_slots) return;
    if (!reader.deep && !reader.deep_refused) {
        reader.deep = new_blocks(deep_blocks_size);
        reader.deep_refused = !reader.deep;
    }
    if (!reader.deep) return;
    add_free_slots(reader, reader.depth, reader.depth + files_a_step);
    reader.depth += files_a_step;
}

// The outcome of a slot's open and first read. False when the ring failed.
bool take_first_read(ring_reader& reader, const ring_outcome& outcome, unsigned char* buffer, job_feed jobs)
{
    const unsigned slot = outcome.slot;
    ring_slot& s = reader.slots[slot];
    file_job& job = *s.job;
    if (!outcome.opened && !platform_ring_reached_link(outcome.error)) {
        clear_job_results(job);
        if (platform_not_a_file(outcome.error))
            job.not_a_file = true;
        else
            job.open_error = outcome.error;
        release(reader, slot, jobs);
        return true;
    }
    // A link: the blocking calls open it through the link and ask what they opened.
    if (!outcome.opened) {
        count_blocking(reader, slot, buffer, jobs);
        return true;
    }
    if (outcome.not_a_file) {
        leave_out(reader, slot, jobs);
        return true;
    }
    const std::size_t size = first_size(slot);
    if (outcome.bytes > static_cast<long>(size)) return false;
    clear_job_results(job);
    s.state = slot_state::reading_first;
    s.tries = 1;
    if (outcome.bytes > 0) {
        const unsigned char* const bytes = first_block(reader, slot);
        feed(s.scan, bytes, bytes + outcome.bytes);
    }
    s.first_failed = outcome.bytes < 0;
    if (s.first_failed && outcome.error == EAGAIN) {
        reader.window = most_files_in_flight;
        if (++reader.reads_that_would_wait == files_a_step) deepen(reader);
    }
    // Short: read on until a read gives nothing. Nothing read, a failed
    // read or a full block: what a device, a directory or a regular file
    // the kernel must first bring in would give.
    if (outcome.bytes > 0 && static_cast<std::size_t>(outcome.bytes) < size) return read_on(reader, slot);
    return ask_file(reader, slot);
}

// The answer to what a slot's file is. False when the ring failed.
bool take_answer(ring_reader& reader, const ring_outcome& outcome, unsigned char* buffer, job_feed jobs)
{
    const unsigned slot = outcome.slot;
    ring_slot& s = reader.slots[slot];
    reader.questions -= 1;
    if (outcome.type == ring_file_type::other) {
        leave_out(reader, slot, jobs);
        return true;
    }
    if (outcome.type != ring_file_type::regular || outcome.size < 0) {
        count_blocking(reader, slot, buffer, jobs);  // the system cannot say: the blocking calls ask what they open
        return true;
    }
    s.state = slot_state::reading;
    s.scan.size = outcome.size;
    if (outcome.size > static_cast<long long>(large_block_size)) large_file_seen(reader);
    if (s.scan.bytes_read >= s.scan.size && !s.first_failed) {
        if (outcome.lent) platform_ring_end_lent(reader.ring, slot);
        finish_slot(reader, slot, jobs);
        return true;
    }
    if (outcome.lent) {
        if (buffer) return read_lent_on(reader, slot, buffer, jobs);
        platform_ring_end_lent(reader.ring, slot);
    }
    return read_on_in_ring(reader, slot);
}

// Parked slots read on, the first to wait first, while large blocks are free.
bool read_on_parked(ring_reader& reader)
{
    return resume_waiting(
        reader.parked, [&] { return reader.free_large_count > 0; },
        [&](unsigned slot) {
            reader.slots[slot].state = slot_state::reading;
            return read_on(reader, slot);
        });
}

// The outcome of a slot's further read. False when the ring failed.
bool take_further_read(ring_reader& reader, const ring_outcome& outcome, unsigned char* buffer, job_feed jobs)
{
    const unsigned slot = outcome.slot;
    ring_slot& s = reader.slots[slot];
    if (!outcome.opened || outcome.bytes > static_cast<long>(s.asked)) return false;
    const bool known = s.state == slot_state::reading;
    if (outcome.bytes < 0) {
        if (!known) return ask_file(reader, slot);  // it would wait, or failed: what is it?
        if (tried_again_later(outcome.error) && s.tries < tries_of_a_read) {
            s.tries += 1;
            return read_on(reader, slot);
        }
        count_blocking(reader, slot, buffer, jobs);  // cancelled, or failed: the blocking path's answer
        return true;
    }
    const auto count = static_cast<std::size_t>(outcome.bytes);
    const unsigned char* const bytes = known ? s.block : first_block(reader, slot);
    feed(s.scan, bytes, bytes + count);
    if (read_ends_file(s.scan, count)) {
        finish_slot(reader, slot, jobs);
        return true;
    }
    s.tries = 1;
    if (!known && static_cast<std::size_t>(s.scan.bytes_read) >= first_size(slot)) return ask_file(reader, slot);
    return read_on(reader, slot);
}

// False when the ring failed.
bool take_outcome(ring_reader& reader, const ring_outcome& outcome, unsigned char* buffer, job_feed jobs)
{
    if (outcome.asked) return take_answer(reader, outcome, buffer, jobs);
    if (reader.slots[outcome.slot].state == slot_state::opening) return take_first_read(reader, outcome, buffer, jobs);
    return take_further_read(reader, outcome, buffer, jobs);
}

// Each slot in flight has one request at a time: a batch of outcomes makes
// sense when each is for a slot in flight, and no slot has two.
bool outcomes_make_sense(const ring_reader& reader, const ring_outcome* outcomes, int given)
{
    std::bitset<most_files_in_flight> seen;
    for (int i = 0; i < given; ++i) {
        const unsigned slot = outcomes[i].slot;
        if (slot >= reader.depth || seen[slot]) return false;
        const slot_state state = reader.slots[slot].state;
        if (state == slot_state::free || state == slot_state::parked || state == slot_state::waiting_to_ask ||
            outcomes[i].asked != (state == slot_state::asking))
            return false;
        seen[slot] = true;
    }
    return true;
}

// The ring failed as a whole: every file in flight is counted again, from its
// start, with the blocking calls.
bool give_up_ring(ring_reader& reader, unsigned char* buffer, job_feed jobs)
{
    reader.parked.count = 0;
    reader.waiting_to_ask.count = 0;
    reader.questions = 0;
    for (unsigned slot = 0; slot < reader.depth; ++slot)
        if (reader.slots[slot].job) count_blocking(reader, slot, buffer, jobs);
    return false;
}

// Puts the next waiting job in a free slot and queues its open and first
// read. False when none waits for this reader now; failed set when the ring
// could not take it.
bool start_next_file(ring_reader& reader, job_feed jobs, bool& failed)
{
    const unsigned held = reader.depth - reader.free_count;
    if (held > 0 && held >= reader.window) return false;
    file_job* const job = jobs.take(jobs.context, held);
    if (!job) return false;
    const unsigned slot = reader.free_slots[--reader.free_count];
    ring_slot& s = reader.slots[slot];
    s.job = job;
    s.state = slot_state::opening;
    s.scan = make_file_scan();
    touch_first_block(reader, slot);
    s.block = first_block(reader, slot);
    s.block_size = first_size(slot);
    s.asked = s.block_size;
    failed = !platform_ring_read_file(reader.ring, slot, job->directory, job->name, s.block, s.block_size);
    return !failed;
}

}  // namespace

ring_reader* open_ring_reader(bool small_files_before, unsigned most_questions)
{
    auto* reader = new (std::nothrow) ring_reader;
    if (!reader) return nullptr;
    reader->most_questions = std::clamp(most_questions, 1u, most_files_in_flight);
    // Taking two files at first cost a tree of tiny files on two processors 1 %.
    if (small_files_before) reader->window = files_at_first;
    reader->blocks = new_blocks(first_blocks_size);
    // The table is registered whole at the start, and its slots are no
    // descriptors of the process's; the system refuses a table longer than
    // the limit on descriptors, and then one of the first slots alone is had.
    for (const unsigned slots : {most_files_in_flight, files_at_first}) {
        if (reader->ring || !reader->blocks) break;
        reader->ring = platform_open_file_ring(slots);
        reader->table_slots = slots;
    }
    if (!reader->ring) {
        close_ring_reader(reader);
        return nullptr;
    }
    add_free_slots(*reader, 0, files_at_first);
    reader->depth = files_at_first;
    for (unsigned index = 0; index < large_blocks; ++index) reader->free_large[index] = index;
    reader->free_large_count = large_blocks;
    return reader;
}

void close_ring_reader(ring_reader* reader)
{
    if (!reader) return;
    // First: the blocks are freed only once nothing may write into them. The
    // close waits for no read the kernel holds (a failed ring's, of a file
    // system slow to answer), so that the run is never held up behind it:
    // a ring that cannot say its reads are done leaves its blocks to the
    // kernel, one thread's at most once in a run, since a thread whose ring
    // failed opens none again. The reader goes with them onto the list of
    // those left.
    if (!platform_close_file_ring(reader->ring)) {
        reader->ring = nullptr;
        reader->next_left = left_to_kernel.load();
        while (!left_to_kernel.compare_exchange_weak(reader->next_left, reader)) {
        }
        return;
    }
    free_blocks(reader->blocks);
    free_blocks(reader->deep);
    free_blocks(reader->large);
    delete reader;
}

bool read_jobs_on_ring(ring_reader& reader, unsigned char* buffer, job_feed jobs)
{
    ring_outcome outcomes[most_files_in_flight];
    for (;;) {
        // Fill the free slots with what waits, then take what completes.
        bool failed = false;
        while (reader.free_count > 0 && start_next_file(reader, jobs, failed)) {
        }
        if (failed || !read_on_parked(reader) || !ask_waiting(reader)) return give_up_ring(reader, buffer, jobs);
        if (reader.free_count == reader.depth) return true;
        int error = 0;
        const int given = platform_ring_outcomes(reader.ring, outcomes, static_cast<int>(reader.depth), error);
        if (given == 0 || !outcomes_make_sense(reader, outcomes, given)) return give_up_ring(reader, buffer, jobs);
        for (int i = 0; i < given; ++i)
            if (!take_outcome(reader, outcomes[i], buffer, jobs)) return give_up_ring(reader, buffer, jobs);
    }
}
