// The file ring on Linux: an io_uring with a sparse table of registered
// descriptors. A file is four linked requests: the close of what its slot
// held before (when it held anything), the open into the slot, a test for a
// named pipe, and the read. The test is an fadvise of the slot's file, which
// the kernel refuses for a pipe alone (ESPIPE), and which then cancels the
// read; every read of a file not yet known to be a regular one is made with
// RWF_NOWAIT, so that the kernel never parks it to wait for data (as it
// would for a device or a pipe opened O_NONBLOCK). A slot's outcome is
// given once its open and its read have completed: every request of a chain
// completes, a cancelled one included.
//
// The kernel gives no type of a registered descriptor (statx takes no slot),
// so a slot's file is asked what it is by lending it to the process's table
// for a moment (IORING_OP_FIXED_FD_INSTALL, Linux 6.8), fstat and close: the
// answer is of what the slot opened, never of a name. A kernel without that
// request answers unknown.
//
// A ring whose submit fails, or that gives a completion it has no request
// for, has failed as a whole: it takes nothing more, and its close waits
// for nothing: the buffers of reads the kernel still holds are left to it.
#include <errno.h>
#include <fcntl.h>
#include <liburing.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>

#include "file_ring.h"
#include "posix_directory.h"
#include "thread_sanitizer.h"

#ifdef TALLYX_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace {

enum request_kind : std::uint64_t { CLOSE_REQUEST, OPEN_REQUEST, PIPE_TEST_REQUEST, READ_REQUEST, ASK_REQUEST };

// The request that lends a slot's file to the process's table, by its number:
// the headers of older kernels do not name it.
constexpr unsigned char fixed_fd_install = 54;

struct slot_state {
    bool holds_file = false;  // an open was queued into it, and no close since
    bool awaited = false;     // its outcome is still to come
    bool open_done = false;
    bool read_done = false;
    bool test_done = true;  // the test of what was opened (a first read's only) has completed
    bool is_pipe = false;   // it refused what was opened: a named pipe
    bool asking = false;    // what is in flight is a question of what the file is
    bool lend = false;      // the question may lend a regular file's descriptor on
    int open_result = 0;
    int read_result = 0;
    unsigned read_end = 0;  // the submission queue's tail just past its read: taken once the kernel's head is there
};

// Waits in a row that give no slot its outcome before the ring counts as
// failed: each brings at least one completion, and a slot has two, so a
// ring that works never comes near it.
constexpr int waits_without_outcome = 1000;

std::uint64_t request_data(unsigned slot, request_kind kind) { return static_cast<std::uint64_t>(slot) << 3 | kind; }

}  // namespace

struct platform_file_ring {
    io_uring ring;
    unsigned slots = 0;
    unsigned in_flight = 0;  // files queued and without an outcome
    bool failed = false;     // a submit failed or a completion made no sense: nothing more is taken
    std::unique_ptr<slot_state[]> state;
    int lent = -1;  // the descriptor lent to the caller, of lent_slot's file
    unsigned lent_slot = 0;
};

namespace {

// liburing maps and unmaps a ring's memory with system calls of its own,
// which the thread sanitizer does not see: a ring mapped where another
// thread's closed ring was would seem to race with that thread's accesses.
// The kernel orders the unmapping before the new mapping; the sanitizer is
// told so.
#ifdef TALLYX_THREAD_SANITIZER
char ring_mappings;  // what the closes and opens of rings are ordered by

void ring_mapped() { __tsan_acquire(&ring_mappings); }
void ring_to_be_unmapped() { __tsan_release(&ring_mappings); }
#else
void ring_mapped() {}
void ring_to_be_unmapped() {}
#endif

// Setup flags in the order tried: a ring used by one thread whose completions
// are worked off when it waits, then older forms.
constexpr unsigned setup_choices[] = {
    IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN,
    IORING_SETUP_COOP_TASKRUN,
    0,
};

// A system that refused a ring once (a sandbox, a kernel without io_uring)
// is not asked again by the threads that start after.
std::atomic<bool> refused{false};

// Registers a sparse table of slots. The kernel refuses a table longer than
// the limit on descriptors; liburing's own call then raises that limit and
// tries again, which would undo the budget of descriptors the run made at
// its start. So the limit is looked at first, and the table registered
// with the system call itself.
bool register_slots(io_uring& ring, unsigned slots)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < slots) return false;
    io_uring_rsrc_register table{};
    table.nr = slots;
    table.flags = IORING_RSRC_REGISTER_SPARSE;
    return syscall(__NR_io_uring_register, ring.ring_fd, IORING_REGISTER_FILES2, &table, sizeof table) >= 0;
}

bool set_up(platform_file_ring& ring, unsigned slots)
{
    if (refused.load()) return false;
    for (const unsigned flags : setup_choices) {
        io_uring_params params{};
        params.flags = flags;
        const int result = io_uring_queue_init_params(slots * 4, &ring.ring, &params);
        if (result == -EINVAL) continue;  // flags this kernel does not know: older ones
        if (result != 0) {
            if (result != -ENOMEM && result != -EMFILE && result != -ENFILE) refused.store(true);
            return false;
        }
        ring_mapped();
        // Skipping a completion came with direct opens' kernels: a kernel
        // without it may not open into a slot.
        if (!(params.features & IORING_FEAT_CQE_SKIP)) refused.store(true);
        if (!refused.load() && register_slots(ring.ring, slots)) return true;
        ring_to_be_unmapped();
        io_uring_queue_exit(&ring.ring);
        return false;
    }
    return false;
}

// Hands what is queued to the kernel; a failed submit fails the ring.
bool submit(platform_file_ring& ring)
{
    const int result = io_uring_submit(&ring.ring);
    if (result < 0 && result != -EINTR && result != -EAGAIN && result != -EBUSY) ring.failed = true;
    return !ring.failed;
}

// Whether the kernel has taken a slot's read from the submission queue.
bool read_taken(const platform_file_ring& ring, const slot_state& state)
{
    const unsigned head = io_uring_smp_load_acquire(ring.ring.sq.khead);
    return static_cast<int>(head - state.read_end) >= 0;
}

// Room for count requests in the submission queue, handing it to the kernel if need be.
bool room_for(platform_file_ring& ring, unsigned count)
{
    if (ring.failed) return false;
    if (io_uring_sq_space_left(&ring.ring) < count && !submit(ring)) return false;
    return io_uring_sq_space_left(&ring.ring) >= count;
}

// Takes one completion into the slots; true when it gives a slot its outcome.
// A completion that no request of the ring's asked for fails the ring.
bool take_completion(platform_file_ring& ring, const io_uring_cqe& completion, ring_outcome& outcome)
{
    const unsigned slot = static_cast<unsigned>(completion.user_data >> 3);
    const auto kind = static_cast<request_kind>(completion.user_data & 7);
    if (kind == CLOSE_REQUEST) return false;  // a close that failed: the slot was empty
    if (slot >= ring.slots || !ring.state[slot].awaited || kind > ASK_REQUEST ||
        ring.state[slot].asking != (kind == ASK_REQUEST)) {
        ring.failed = true;
        return false;
    }
    slot_state& state = ring.state[slot];
    if (kind == ASK_REQUEST) {
        outcome = ring_outcome{};
        outcome.slot = slot;
        outcome.opened = true;
        outcome.asked = true;
        if (completion.res >= 0) {
            struct stat status;
            if (fstat(completion.res, &status) == 0) {
                outcome.type = S_ISREG(status.st_mode) ? ring_file_type::regular : ring_file_type::other;
                outcome.size = static_cast<long long>(status.st_size);
            }
            if (state.lend && outcome.type == ring_file_type::regular && ring.lent < 0) {
                ring.lent = completion.res;
                ring.lent_slot = slot;
                outcome.lent = true;
            } else {
                close(completion.res);
            }
        }
        state.asking = false;
        state.awaited = false;
        ring.in_flight -= 1;
        return true;
    }
    if (kind == PIPE_TEST_REQUEST) {
        state.test_done = true;
        state.is_pipe = completion.res == -ESPIPE;  // cancelled when the open failed
    } else if (kind == OPEN_REQUEST) {
        state.open_done = true;
        state.open_result = completion.res;
    } else {
        state.read_done = true;
        state.read_result = completion.res;
    }
    if (!state.open_done || !state.test_done || !state.read_done) return false;
    outcome = ring_outcome{};
    outcome.slot = slot;
    outcome.opened = state.open_result >= 0;
    if (!outcome.opened) {
        outcome.error = -state.open_result;
        state.holds_file = false;
    } else if (state.is_pipe) {
        outcome.not_a_file = true;
        outcome.bytes = -1;
        outcome.error = ESPIPE;
    } else if (state.read_result >= 0) {
        outcome.bytes = state.read_result;
    } else {
        outcome.bytes = -1;
        outcome.error = -state.read_result;
    }
    state.awaited = false;
    ring.in_flight -= 1;
    return true;
}

// Whether a completion is the answer to a question that may lend its file.
bool may_lend(const platform_file_ring& ring, const io_uring_cqe& completion)
{
    const unsigned slot = static_cast<unsigned>(completion.user_data >> 3);
    return (completion.user_data & 7) == ASK_REQUEST && slot < ring.slots && ring.state[slot].lend &&
           completion.res >= 0;
}

// The descriptor lent goes back, where one is lent and of the slot given (any slot's when all).
void end_loan(platform_file_ring& ring, unsigned slot, bool any_slot)
{
    if (ring.lent < 0 || (!any_slot && ring.lent_slot != slot)) return;
    close(ring.lent);
    ring.lent = -1;
}

// Whether a read the kernel took has no outcome yet.
bool kernel_holds_a_read(const platform_file_ring& ring)
{
    for (unsigned slot = 0; slot < ring.slots; ++slot)
        if (ring.state[slot].awaited && read_taken(ring, ring.state[slot])) return true;
    return false;
}

// Takes the outcomes of reads the kernel took that have come by now, never
// waiting for more; true when none is left. A read the kernel holds (of a
// file system that is slow to answer) may hold it for long: the close of a
// ring that failed does not wait for it, and leaves it its buffer.
// Requests that never reached the kernel have no outcome to wait for.
bool kernel_reads_done(platform_file_ring& ring)
{
    while (kernel_holds_a_read(ring)) {
        // A timeout of nothing: the kernel posts what has completed (a ring
        // whose task work waits for its waits posts nothing until then).
        __kernel_timespec no_time{0, 0};
        io_uring_cqe* completion = nullptr;
        const int result = io_uring_wait_cqe_timeout(&ring.ring, &completion, &no_time);
        if (result == -EINTR) continue;
        if (result < 0) break;
        ring_outcome unused;
        take_completion(ring, *completion, unused);
        io_uring_cqe_seen(&ring.ring, completion);
    }
    return !kernel_holds_a_read(ring);
}

}  // namespace

platform_file_ring* platform_open_file_ring(unsigned slots)
{
    if (slots == 0) return nullptr;
    auto* ring = new (std::nothrow) platform_file_ring;
    if (!ring) return nullptr;
    ring->state.reset(new (std::nothrow) slot_state[slots]);
    if (!ring->state || !set_up(*ring, slots)) {
        delete ring;
        return nullptr;
    }
    ring->slots = slots;
    return ring;
}

bool platform_close_file_ring(platform_file_ring* ring)
{
    if (!ring) return true;
    const bool buffers_free = kernel_reads_done(*ring);
    end_loan(*ring, 0, true);
    ring_to_be_unmapped();
    io_uring_queue_exit(&ring->ring);
    delete ring;
    return buffers_free;
}

bool platform_ring_read_file(platform_file_ring* ring, unsigned slot, const platform_directory* directory,
                             const char* name, void* buffer, std::size_t size)
{
    if (!ring || slot >= ring->slots || ring->state[slot].awaited) return false;
    slot_state& state = ring->state[slot];
    end_loan(*ring, slot, false);
    // The four requests of a file go in together, in order.
    if (!room_for(*ring, 4)) return false;
    if (state.holds_file) {
        io_uring_sqe* close = io_uring_get_sqe(&ring->ring);
        io_uring_prep_close_direct(close, slot);
        close->flags |= IOSQE_IO_HARDLINK | IOSQE_CQE_SKIP_SUCCESS;  // the open follows whatever the close gave
        close->user_data = request_data(slot, CLOSE_REQUEST);
    }
    io_uring_sqe* open = io_uring_get_sqe(&ring->ring);
    io_uring_prep_openat_direct(open, directory->descriptor, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0, slot);
    open->flags |= IOSQE_IO_LINK;  // no read when the open fails
    open->user_data = request_data(slot, OPEN_REQUEST);
    io_uring_sqe* pipe_test = io_uring_get_sqe(&ring->ring);
    io_uring_prep_fadvise(pipe_test, static_cast<int>(slot), 0, 0, POSIX_FADV_NORMAL);
    // No read of a pipe. Its completion is not skipped on success: a link
    // whose failing request skips its own success skips the cancelled read's too.
    pipe_test->flags |= IOSQE_FIXED_FILE | IOSQE_IO_LINK;
    pipe_test->user_data = request_data(slot, PIPE_TEST_REQUEST);
    io_uring_sqe* read = io_uring_get_sqe(&ring->ring);
    io_uring_prep_read(read, static_cast<int>(slot), buffer, static_cast<unsigned>(size), 0);
    read->flags |= IOSQE_FIXED_FILE;
    read->rw_flags = RWF_NOWAIT;
    read->user_data = request_data(slot, READ_REQUEST);
    state = slot_state{};
    state.test_done = false;
    state.holds_file = true;
    state.awaited = true;
    state.read_end = ring->ring.sq.sqe_tail;
    ring->in_flight += 1;
    return true;
}

bool platform_ring_read_more(platform_file_ring* ring, unsigned slot, void* buffer, std::size_t size, long long offset,
                             bool may_wait)
{
    if (!ring || slot >= ring->slots) return false;
    slot_state& state = ring->state[slot];
    end_loan(*ring, slot, false);
    if (state.awaited || !state.holds_file || state.open_result < 0 || !room_for(*ring, 1)) return false;
    io_uring_sqe* read = io_uring_get_sqe(&ring->ring);
    io_uring_prep_read(read, static_cast<int>(slot), buffer, static_cast<unsigned>(size),
                       static_cast<unsigned long long>(offset));
    read->flags |= IOSQE_FIXED_FILE;
    if (!may_wait) read->rw_flags = RWF_NOWAIT;
    read->user_data = request_data(slot, READ_REQUEST);
    state.read_done = false;
    state.awaited = true;
    state.read_end = ring->ring.sq.sqe_tail;
    ring->in_flight += 1;
    return true;
}

bool platform_ring_ask_file(platform_file_ring* ring, unsigned slot, bool lend)
{
    if (!ring || slot >= ring->slots) return false;
    slot_state& state = ring->state[slot];
    end_loan(*ring, slot, false);
    if (state.awaited || !state.holds_file || state.open_result < 0 || !room_for(*ring, 1)) return false;
    io_uring_sqe* ask = io_uring_get_sqe(&ring->ring);
    io_uring_prep_rw(fixed_fd_install, ask, static_cast<int>(slot), nullptr, 0, 0);
    ask->flags |= IOSQE_FIXED_FILE;
    ask->rw_flags = 0;  // the descriptor lent is closed on exec
    ask->user_data = request_data(slot, ASK_REQUEST);
    state.asking = true;
    state.lend = lend;
    state.awaited = true;
    state.read_end = ring->ring.sq.sqe_tail;
    ring->in_flight += 1;
    return true;
}

int platform_ring_outcomes(platform_file_ring* ring, ring_outcome* outcomes, int max, int& error)
{
    error = 0;
    if (ring && ring->failed) error = EIO;
    if (!ring || ring->failed || ring->in_flight == 0 || max <= 0) return 0;
    end_loan(*ring, 0, true);
    int given = 0;
    for (int waits = 0; given == 0; ++waits) {
        // Completions that an earlier batch left (one that lends comes
        // alone) are taken first, without entering the kernel: what was
        // queued since goes in with the next wait.
        const bool left = waits == 0 && io_uring_cq_ready(&ring->ring) > 0;
        const int submitted = left ? 0 : io_uring_submit_and_wait(&ring->ring, 1);
        const bool transient = submitted == -EINTR || submitted == -EAGAIN || submitted == -EBUSY;
        if ((submitted < 0 && !transient) || waits == waits_without_outcome) {
            ring->failed = true;
            error = submitted < 0 ? -submitted : EBUSY;
            return 0;
        }
        // Only what the wait brought: reading the completions never enters the kernel.
        unsigned head = 0, seen = 0;
        io_uring_cqe* completion = nullptr;
        io_uring_for_each_cqe(&ring->ring, head, completion)
        {
            if (given == max || (given > 0 && may_lend(*ring, *completion))) break;
            if (take_completion(*ring, *completion, outcomes[given])) ++given;
            ++seen;
            if (ring->lent >= 0) break;  // an outcome that lends comes alone
        }
        io_uring_cq_advance(&ring->ring, seen);
        if (ring->failed) {
            error = EPROTO;
            return 0;
        }
    }
    return given;
}

long platform_ring_read_lent(platform_file_ring* ring, unsigned slot, void* buffer, std::size_t size, long long offset,
                             int& error)
{
    if (!ring || ring->lent < 0 || ring->lent_slot != slot) {
        error = EBADF;
        return -1;
    }
    iovec into{buffer, size};
    const ssize_t count = preadv2(ring->lent, &into, 1, static_cast<off_t>(offset), RWF_NOWAIT);
    if (count < 0) error = errno;
    return static_cast<long>(count);
}

void platform_ring_end_lent(platform_file_ring* ring, unsigned slot)
{
    if (ring) end_loan(*ring, slot, false);
}

bool platform_ring_reached_link(int error) { return error == ELOOP; }
