// The file ring on Linux: an io_uring with a sparse table of registered
// descriptors. A file is three linked requests: the close of what its slot
// held before (when it held anything), the open into the slot, and the read.
// A slot's outcome is given once both its open and its read have completed:
// every request of a chain completes, a cancelled one included, so a slot
// never waits for ever.
#include <errno.h>
#include <fcntl.h>
#include <liburing.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>

#include "file_ring.h"
#include "posix_directory.h"

namespace {

enum request_kind : std::uint64_t { CLOSE_REQUEST, OPEN_REQUEST, READ_REQUEST };

struct slot_state {
    bool holds_file = false;  // an open was queued into it, and no close since
    bool open_done = false;
    bool read_done = false;
    int open_result = 0;
    int read_result = 0;
};

std::uint64_t request_data(unsigned slot, request_kind kind) { return static_cast<std::uint64_t>(slot) << 2 | kind; }

}  // namespace

struct platform_file_ring {
    io_uring ring;
    unsigned slots = 0;
    unsigned in_flight = 0;  // files queued and without an outcome
    std::unique_ptr<slot_state[]> state;
};

namespace {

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
        // Skipping a completion came with direct opens' kernels: a kernel
        // without it may not open into a slot.
        if (!(params.features & IORING_FEAT_CQE_SKIP)) refused.store(true);
        if (!refused.load() && io_uring_register_files_sparse(&ring.ring, slots) == 0) return true;
        io_uring_queue_exit(&ring.ring);
        return false;
    }
    return false;
}

io_uring_sqe* next_request(platform_file_ring& ring)
{
    io_uring_sqe* request = io_uring_get_sqe(&ring.ring);
    if (request) return request;
    io_uring_submit(&ring.ring);
    return io_uring_get_sqe(&ring.ring);
}

// Takes one completion into the slots; true when it gives a slot its outcome.
bool take_completion(platform_file_ring& ring, const io_uring_cqe& completion, ring_outcome& outcome)
{
    const unsigned slot = static_cast<unsigned>(completion.user_data >> 2);
    const auto kind = static_cast<request_kind>(completion.user_data & 3);
    if (kind == CLOSE_REQUEST || slot >= ring.slots) return false;  // a close that failed: the slot was empty
    slot_state& state = ring.state[slot];
    if (kind == OPEN_REQUEST) {
        state.open_done = true;
        state.open_result = completion.res;
    } else {
        state.read_done = true;
        state.read_result = completion.res;
    }
    if (!state.open_done || !state.read_done) return false;
    outcome = ring_outcome{};
    outcome.slot = slot;
    outcome.opened = state.open_result >= 0;
    if (!outcome.opened) {
        outcome.error = -state.open_result;
        state.holds_file = false;
    } else if (state.read_result >= 0) {
        outcome.bytes = state.read_result;
    } else {
        outcome.bytes = -1;
        outcome.error = -state.read_result;
    }
    ring.in_flight -= 1;
    return true;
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

void platform_close_file_ring(platform_file_ring* ring)
{
    if (!ring) return;
    // Nothing may still write into the caller's buffers once it is closed.
    while (ring->in_flight > 0) {
        io_uring_cqe* completion = nullptr;
        const int result = io_uring_wait_cqe(&ring->ring, &completion);
        if (result == -EINTR) continue;
        if (result < 0) break;
        ring_outcome unused;
        take_completion(*ring, *completion, unused);
        io_uring_cqe_seen(&ring->ring, completion);
    }
    io_uring_queue_exit(&ring->ring);
    delete ring;
}

bool platform_ring_read_file(platform_file_ring* ring, unsigned slot, const platform_directory* directory,
                             const char* name, void* buffer, std::size_t size)
{
    if (!ring || slot >= ring->slots) return false;
    slot_state& state = ring->state[slot];
    // The three requests of a file go in together, in order.
    if (io_uring_sq_space_left(&ring->ring) < 3) io_uring_submit(&ring->ring);
    if (io_uring_sq_space_left(&ring->ring) < 3) return false;
    if (state.holds_file) {
        io_uring_sqe* close = next_request(*ring);
        io_uring_prep_close_direct(close, slot);
        close->flags |= IOSQE_IO_HARDLINK | IOSQE_CQE_SKIP_SUCCESS;  // the open follows whatever the close gave
        close->user_data = request_data(slot, CLOSE_REQUEST);
    }
    io_uring_sqe* open = next_request(*ring);
    io_uring_prep_openat_direct(open, directory->descriptor, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0, slot);
    open->flags |= IOSQE_IO_LINK;  // no read when the open fails
    open->user_data = request_data(slot, OPEN_REQUEST);
    io_uring_sqe* read = next_request(*ring);
    io_uring_prep_read(read, static_cast<int>(slot), buffer, static_cast<unsigned>(size), 0);
    read->flags |= IOSQE_FIXED_FILE;
    read->user_data = request_data(slot, READ_REQUEST);
    state = slot_state{};
    state.holds_file = true;
    ring->in_flight += 1;
    return true;
}

bool platform_ring_read_more(platform_file_ring* ring, unsigned slot, void* buffer, std::size_t size, long long offset)
{
    if (!ring || slot >= ring->slots) return false;
    io_uring_sqe* read = next_request(*ring);
    if (!read) return false;
    io_uring_prep_read(read, static_cast<int>(slot), buffer, static_cast<unsigned>(size),
                       static_cast<unsigned long long>(offset));
    read->flags |= IOSQE_FIXED_FILE;
    read->user_data = request_data(slot, READ_REQUEST);
    ring->state[slot].read_done = false;
    ring->in_flight += 1;
    return true;
}

bool platform_ring_file_size(const platform_directory* directory, const char* name, long long& size)
{
    struct stat status;
    if (fstatat(directory->descriptor, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
        return false;
    size = static_cast<long long>(status.st_size);
    return true;
}

int platform_ring_outcomes(platform_file_ring* ring, ring_outcome* outcomes, int max, int& error)
{
    error = 0;
    if (!ring || ring->in_flight == 0 || max <= 0) {
        if (ring) io_uring_submit(&ring->ring);
        return 0;
    }
    int given = 0;
    while (given == 0) {
        const int submitted = io_uring_submit_and_wait(&ring->ring, 1);
        if (submitted < 0 && submitted != -EINTR && submitted != -EAGAIN && submitted != -EBUSY) {
            error = -submitted;
            return 0;
        }
        // Only what the wait brought: reading the completions never enters the kernel.
        unsigned head = 0, seen = 0;
        io_uring_cqe* completion = nullptr;
        io_uring_for_each_cqe(&ring->ring, head, completion)
        {
            if (given == max) break;
            if (take_completion(*ring, *completion, outcomes[given])) ++given;
            ++seen;
        }
        io_uring_cq_advance(&ring->ring, seen);
    }
    return given;
}

bool platform_ring_reached_link(int error) { return error == ELOOP; }
