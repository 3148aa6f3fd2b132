// The file ring of file_ring.h, faked in process (see fake_file_ring.h).
// A queued request reaches the "kernel" when the reader waits for outcomes,
// as on the real ring; a wait that fails leaves what was queued since the
// last one outside it (or, when the script holds reads at the close, hands
// it to the kernel first). Files are opened and read when their outcome is
// given, with openat and pread on the held directory's descriptor; a named
// pipe is left unread at its open, and a slot's file is asked what it is
// with fstat of what the slot opened, as on the real ring.
#include "fake_file_ring.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#include "platform/file_ring.h"
#include "platform/posix_directory.h"

namespace {

fake_ring_script script;
fake_ring_record record;

// Rings of several threads (a pool's workers) share the script and the
// record: each call into the fake takes this lock.
std::mutex fake_lock;

// The buffers of reads the kernel holds past their ring's close, to be
// written into once they complete; kept for ever after, as the kernel keeps
// what it was handed: nothing else may have them.
struct held_read {
    void* buffer;
    std::size_t size;
    bool completed = false;
};
std::mutex held_lock;
std::condition_variable held_released;
std::vector<held_read> held_reads;
bool reads_released = false;

struct fake_request {
    unsigned slot;
    bool first;          // the open and first read of a file
    bool ask;            // the question of what the slot's file is
    bool lend = false;   // of a question: the file may be lent
    int directory = -1;  // for a first: where the name is
    std::string name;
    void* buffer;
    std::size_t size;
    long long offset;
    bool taken = false;  // has reached the kernel
};

}  // namespace

struct platform_file_ring {
    unsigned slots = 0;
    std::vector<int> descriptors;  // a slot's open file, or -1
    std::vector<int> directories;  // where its name is
    std::vector<std::string> names;
    std::vector<bool> busy;  // a slot's outcome is to come
    std::vector<fake_request> requests;
    std::mt19937 random;
    bool failed = false;
    bool stray_given = false;
    int waits = 0;  // of this ring
    int lent = -1;  // the descriptor lent, of lent_slot's file
    unsigned lent_slot = 0;
};

namespace {

void misuse(const std::string& what)
{
    if (record.misuses++ == 0) record.first_misuse = what;
}

// Counts a request; false when the script refuses it, failing the ring.
bool count_request(platform_file_ring& ring)
{
    record.requests += 1;
    if (script.failing_queue != 0 && record.requests == script.failing_queue) ring.failed = true;
    return !ring.failed;
}

void end_loan(platform_file_ring& ring)
{
    if (ring.lent >= 0) close(ring.lent);
    ring.lent = -1;
}

// The reader ends every loan before it asks anything more of the ring.
void check_no_loan(platform_file_ring& ring, const char* what)
{
    if (ring.lent < 0) return;
    misuse(std::string("a loan not ended before ") + what);
    end_loan(ring);
}

void close_slot(platform_file_ring& ring, unsigned slot)
{
    if (ring.descriptors[slot] >= 0) close(ring.descriptors[slot]);
    ring.descriptors[slot] = -1;
}

long read_into(int descriptor, const fake_request& request, std::size_t cap, int& error)
{
    std::size_t size = cap ? std::min(cap, request.size) : request.size;
    if (script.halve_reads) size = (size + 1) / 2;
    for (;;) {
        const ssize_t count = pread(descriptor, request.buffer, size, request.offset);
        if (count >= 0) return static_cast<long>(count);
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}

// A file asked what it is grows or shrinks, as the script has it.
void resize(int directory, const std::string& name, long long size)
{
    const int file = openat(directory, name.c_str(), O_WRONLY | O_APPEND);
    if (file < 0) return;
    if (script.grow_after_ask) {
        const std::string more(5000, 'x');
        if (write(file, more.data(), more.size()) != static_cast<ssize_t>(more.size()))
            misuse("a file that cannot grow");
    } else if (ftruncate(file, size / 2) != 0) {
        misuse("a file that cannot shrink");
    }
    close(file);
}

// What the kernel makes of a request, as its slot's outcome.
ring_outcome complete(platform_file_ring& ring, const fake_request& request)
{
    ring_outcome outcome;
    outcome.slot = request.slot;
    ring.busy[request.slot] = false;
    if (request.ask) {
        record.asks += 1;
        outcome.opened = true;
        outcome.asked = true;
        struct stat status;
        if (!script.answer_unknown && fstat(ring.descriptors[request.slot], &status) == 0) {
            outcome.type = S_ISREG(status.st_mode) ? ring_file_type::regular : ring_file_type::other;
            outcome.size = static_cast<long long>(status.st_size);
        }
        if (outcome.size > 32 * 1024 && (script.grow_after_ask || script.shrink_after_ask))
            resize(ring.directories[request.slot], ring.names[request.slot], outcome.size);
        if (request.lend && !script.lend_none && outcome.type == ring_file_type::regular && ring.lent < 0) {
            ring.lent = dup(ring.descriptors[request.slot]);
            ring.lent_slot = request.slot;
            outcome.lent = ring.lent >= 0;
            record.loans += outcome.lent ? 1 : 0;
        }
        return outcome;
    }
    if (request.first) {
        close_slot(ring, request.slot);
        const int descriptor = openat(request.directory, request.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        if (descriptor < 0) {
            outcome.error = errno;
            return outcome;
        }
        ring.descriptors[request.slot] = descriptor;
        ring.directories[request.slot] = request.directory;
        ring.names[request.slot] = request.name;
        outcome.opened = true;
        struct stat status;
        if (fstat(descriptor, &status) == 0 && S_ISFIFO(status.st_mode)) {
            outcome.not_a_file = true;
            outcome.bytes = -1;
            outcome.error = ESPIPE;
            return outcome;
        }
        record.first_reads += 1;
        if (script.first_read_error_every && record.first_reads % script.first_read_error_every == 0) {
            outcome.bytes = -1;
            outcome.error = script.first_read_error;
            return outcome;
        }
        outcome.bytes = read_into(descriptor, request, 0, outcome.error);
        return outcome;
    }
    outcome.opened = true;
    record.further_reads += 1;
    if (script.further_error_every && record.further_reads % script.further_error_every == 0) {
        outcome.bytes = -1;
        outcome.error = script.further_error;
        return outcome;
    }
    outcome.bytes = read_into(ring.descriptors[request.slot], request, script.further_cap, outcome.error);
    return outcome;
}

}  // namespace

void reset_fake_ring(const fake_ring_script& new_script)
{
    std::lock_guard<std::mutex> kernel(fake_lock);
    script = new_script;
    record = fake_ring_record{};
    std::lock_guard<std::mutex> held(held_lock);
    reads_released = false;
}

void release_held_reads()
{
    std::lock_guard<std::mutex> held(held_lock);
    for (held_read& read : held_reads)
        if (!read.completed) {
            std::memset(read.buffer, 0x5a, read.size);  // freed by the reader, this is a use after free
            read.completed = true;
        }
    reads_released = true;
    held_released.notify_all();
}

const fake_ring_record& fake_ring_seen() { return record; }

platform_file_ring* platform_open_file_ring(unsigned slots)
{
    std::lock_guard<std::mutex> kernel(fake_lock);
    if (script.refuse || slots == 0 || (script.most_slots != 0 && slots > script.most_slots)) return nullptr;
    auto* ring = new platform_file_ring;
    record.table_slots = slots;
    ring->slots = slots;
    ring->descriptors.assign(slots, -1);
    ring->directories.assign(slots, -1);
    ring->names.assign(slots, {});
    ring->busy.assign(slots, false);
    ring->random.seed(script.seed + static_cast<unsigned>(record.rings_opened));
    record.rings_opened += 1;
    return ring;
}

bool platform_close_file_ring(platform_file_ring* ring)
{
    if (!ring) return true;
    // What the kernel took completes before the close returns, unless the
    // script holds it; what it never took is dropped.
    std::unique_lock<std::mutex> kernel(fake_lock);
    int held_now = 0;
    for (const fake_request& request : ring->requests) {
        if (!request.taken) {
            record.untaken_at_close += 1;
            continue;
        }
        record.taken_at_close += 1;
        if (!script.hold_at_close || !request.buffer) continue;
        std::lock_guard<std::mutex> held(held_lock);
        held_reads.push_back({request.buffer, request.size});
        held_now += 1;
    }
    record.held_at_close += held_now;
    end_loan(*ring);  // that of an outcome a stray one took the place of, when the ring failed
    for (unsigned slot = 0; slot < ring->slots; ++slot) close_slot(*ring, slot);
    record.rings_closed += 1;
    delete ring;
    if (held_now > 0 && script.close_waits) {
        kernel.unlock();
        std::unique_lock<std::mutex> held(held_lock);
        const bool released = held_released.wait_for(held, std::chrono::seconds(10), [] { return reads_released; });
        held.unlock();
        kernel.lock();
        if (!released) record.close_wait_ran_out = true;
    }
    return held_now == 0;
}

bool platform_ring_read_file(platform_file_ring* ring, unsigned slot, const platform_directory* directory,
                             const char* name, void* buffer, std::size_t size)
{
    std::lock_guard<std::mutex> kernel(fake_lock);
    if (!ring || ring->failed) return false;
    check_no_loan(*ring, "a file is queued");
    if (slot >= ring->slots || ring->busy[slot]) {
        misuse("a file queued into a slot that is in flight");
        return false;
    }
    if (!count_request(*ring)) return false;
    ring->busy[slot] = true;
    record.slots_used = std::max(record.slots_used, slot + 1);
    ring->requests.push_back({slot, true, false, false, directory->descriptor, name, buffer, size, 0});
    return true;
}

bool platform_ring_read_more(platform_file_ring* ring, unsigned slot, void* buffer, std::size_t size, long long offset,
                             bool)
{
    std::lock_guard<std::mutex> kernel(fake_lock);
    if (!ring || ring->failed) return false;
    check_no_loan(*ring, "a further read");
    if (slot >= ring->slots || ring->busy[slot] || ring->descriptors[slot] < 0) {
        misuse("a further read of a slot in flight or without an open file");
        return false;
    }
    if (!count_request(*ring)) return false;
    ring->busy[slot] = true;
    ring->requests.push_back({slot, false, false, false, -1, {}, buffer, size, offset});
    return true;
}

bool platform_ring_ask_file(platform_file_ring* ring, unsigned slot, bool lend)
{
    std::lock_guard<std::mutex> kernel(fake_lock);
    if (!ring || ring->failed) return false;
    check_no_loan(*ring, "a question");
    if (slot >= ring->slots || ring->busy[slot] || ring->descriptors[slot] < 0) {
        misuse("a question of a slot in flight or without an open file");
        return false;
    }
    if (!count_request(*ring)) return false;
    ring->busy[slot] = true;
    ring->requests.push_back({slot, false, true, lend, -1, {}, nullptr, 0, 0});
    return true;
}

long platform_ring_read_lent(platform_file_ring* ring, unsigned slot, void* buffer, std::size_t size, long long offset,
                             int& error)
{
    std::lock_guard<std::mutex> kernel(fake_lock);
    if (!ring || ring->lent < 0 || ring->lent_slot != slot) {
        misuse("a read of a file not lent");
        error = EBADF;
        return -1;
    }
    record.lent_reads += 1;
    if (script.lent_error_every && record.lent_reads % script.lent_error_every == 0) {
        error = script.lent_error;
        return -1;
    }
    fake_request read{slot, false, false, false, -1, {}, buffer, size, offset};
    return read_into(ring->lent, read, script.further_cap, error);
}

void platform_ring_end_lent(platform_file_ring* ring, unsigned slot)
{
    std::lock_guard<std::mutex> kernel(fake_lock);
    if (!ring || ring->lent < 0) return;
    if (ring->lent_slot != slot) misuse("the end of a loan of another slot");
    end_loan(*ring);
}

int platform_ring_outcomes(platform_file_ring* ring, ring_outcome* outcomes, int max, int& error)
{
    std::lock_guard<std::mutex> kernel(fake_lock);
    error = 0;
    if (!ring || ring->failed || ring->requests.empty() || max <= 0) {
        if (ring && ring->failed) error = EIO;
        return 0;
    }
    check_no_loan(*ring, "a wait");
    record.waits += 1;
    ring->waits += 1;
    record.most_in_flight = std::max(record.most_in_flight, static_cast<int>(ring->requests.size()));
    const auto questions = std::count_if(ring->requests.begin(), ring->requests.end(),
                                         [](const fake_request& request) { return request.ask; });
    record.most_questions = std::max(record.most_questions, static_cast<int>(questions));
    if (script.failing_wait != 0 && ring->waits == script.failing_wait) {
        if (script.hold_at_close)
            for (fake_request& request : ring->requests) request.taken = true;
        ring->failed = true;
        error = EIO;
        return 0;
    }
    for (fake_request& request : ring->requests) request.taken = true;
    // Some of the requests in flight complete, in any order.
    std::shuffle(ring->requests.begin(), ring->requests.end(), ring->random);
    const int in_flight = static_cast<int>(ring->requests.size());
    int given = std::min(max, 1 + static_cast<int>(ring->random() % static_cast<unsigned>(in_flight)));
    // An outcome that lends comes alone: one that may is left for the next wait, after others.
    for (int i = 0; i < given; ++i) {
        const fake_request& request = ring->requests[static_cast<std::size_t>(i)];
        if (i > 0 && request.ask && request.lend) {
            given = i;
            break;
        }
        outcomes[i] = complete(*ring, request);
        if (outcomes[i].lent) given = i + 1;
    }
    ring->requests.erase(ring->requests.begin(), ring->requests.begin() + given);
    if (script.stray_outcome != 0 && record.waits >= script.stray_outcome && !ring->stray_given) {
        // Once, for a slot that holds no file: none of the batch's, none in flight.
        std::vector<bool> held = ring->busy;
        for (int i = 0; i < given; ++i) held[outcomes[i].slot] = true;
        for (unsigned slot = 0; slot < ring->slots && !ring->stray_given; ++slot)
            if (!held[slot]) {
                ring->stray_given = true;
                outcomes[given - 1] = ring_outcome{slot, true, 1, 0};
            }
    }
    if (script.duplicate_outcome != 0 && record.waits >= script.duplicate_outcome && given > 1 && !ring->stray_given) {
        ring->stray_given = true;
        outcomes[given - 1] = outcomes[0];  // for a slot the batch has just given its outcome
    }
    if (script.foreign_outcome != 0 && record.waits == script.foreign_outcome) outcomes[0].slot = ring->slots + 1;
    if (script.oversized_outcome != 0 && record.waits == script.oversized_outcome && outcomes[0].opened &&
        !outcomes[0].asked)
        outcomes[0].bytes = 1 << 30;
    return given;
}

bool platform_ring_reached_link(int error) { return error == ELOOP; }
