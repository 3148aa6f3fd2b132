#include "counting_pool.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>
#include <system_error>

#include "platform/cpu_relax.h"
#include "platform/exception_reserve.h"
#include "wait_policy.h"

namespace {

// How long an idle worker, or the caller waiting for a file, spins before it
// sleeps. Waking a sleeping thread costs the waker a system call of several
// microseconds, most often on the caller's thread, which is the one the
// whole run waits for; while the walk goes on, a file comes every few
// microseconds.
constexpr auto spin_time = std::chrono::microseconds(200);

// Jobs are made visible to the workers a few at a time, and a sleeping worker
// is woken only for a batch of them for each worker already busy, or when
// the walk moves on or waits: each wake costs the waker a system call, and a
// busy worker takes what waits soon enough.
constexpr std::uint64_t publish_batch = 8;
constexpr std::uint64_t wake_batch = 16;

// How long the walk sleeps at a time while a lister reads the entries of
// the directory it has come to.
constexpr auto reading_wait = std::chrono::microseconds(50);

// How long the caller waits for the workers to take any job or count any
// file, while the one it waits for is untaken, before it counts that itself:
// a worker that is awake takes one within microseconds, one woken within a
// few hundred; workers that do neither for this long are busy with something
// that may take long. Longer than a busy machine keeps a runnable thread
// from its processor: at 2 ms, with other work on every processor, the walk
// took parts from workers that were only waiting for a processor, and one
// holding a slow file held up the whole run while the walk opened it.
constexpr auto take_over_time = std::chrono::milliseconds(20);

// How often a caller that sleeps for a worker wakes to call while_waiting.
constexpr auto while_waiting_interval = std::chrono::milliseconds(100);

// A worker's stack: the scanner's state and a few calls deep.
constexpr std::size_t worker_stack_size = 256 * 1024;

// What must still be free when a worker has started: a few times its stack
// and buffer, for the walk's names and the report's entries.
constexpr std::size_t worker_headroom = 2 * 1024 * 1024;

// Whether memory has room to spare for a thread beside what the walk needs.
bool room_to_spare()
{
    void* const room = std::malloc(worker_headroom);
    const bool spare = room != nullptr;
    std::free(room);
    return spare;
}

// Spins until ready() or the spin time is up; true when ready.
template <class condition>
bool spin_until(condition ready)
{
    const auto give_up = std::chrono::steady_clock::now() + spin_time;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
            platform_cpu_relax();
        }
        if (std::chrono::steady_clock::now() >= give_up) return false;
    }
}

// Gives the processor to other threads until ready() or the spin time is
// up; true when ready. For a machine with no processor to spare: the thread
// waited for may be the one this thread would take the processor from.
template <class condition>
bool yield_until(condition ready)
{
    const auto give_up = std::chrono::steady_clock::now() + spin_time;
    for (;;) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() >= give_up) return false;
        std::this_thread::yield();
    }
}

// A job, or a listing that a worker may take now.
bool work_waiting(const counting_pool& pool) { return listing_for_a_lister(pool.listings) || jobs_waiting(pool.jobs); }

void wake(std::mutex& lock, std::condition_variable& condition, bool all = false)
{
    std::lock_guard<std::mutex> held(lock);
    if (all)
        condition.notify_all();
    else
        condition.notify_one();
}

// A worker has finished a job the caller may wait for, having stored its
// done state: wakes the caller if it sleeps for just that. Sequentially consistent, with the caller's store of awaited
// and its load of the done state in wait_until_done: either the worker sees
// the caller waiting and wakes it, or the caller sees the state. The caller
// is woken for what it waits for only: woken for every job done, it spent the
// end of a run going to sleep and waking again.
void finished(counting_pool& pool, const void* what)
{
    if (pool.awaited.load() == what) wake(pool.lock, pool.awaited_done);
}

// The pool's threads and what they do now, for choose_wait.
wait_situation situation(const counting_pool& pool, int spinning = 0)
{
    return {pool.processors, pool.thread_limit, spinning};
}

// Waits for ready() as the wait policy has it: true when ready, false when
// the spin or yield is up or the way is to sleep at once.
template <class condition>
bool wait_awake(wait_way way, condition ready)
{
    if (way == wait_way::spin) return spin_until(ready);
    if (way == wait_way::yield) return yield_until(ready);
    return ready();
}

// The caller waits for a worker to finish what: awake first where the wait
// policy has it, then asleep until woken for it.
template <class condition>
void wait_until_done(counting_pool& pool, const void* what, condition done)
{
    if (wait_awake(choose_wait(waiter::caller_for_job, situation(pool)), done)) return;
    std::unique_lock<std::mutex> held(pool.lock);
    pool.awaited.store(what);
    while (!pool.awaited_done.wait_for(held, while_waiting_interval, done)) {
        if (!pool.while_waiting) continue;
        held.unlock();
        pool.while_waiting(pool.while_waiting_context);
        held.lock();
    }
    pool.awaited.store(nullptr);
}

// Whether the caller has a buffer to count with, had now if need be.
bool has_caller_buffer(counting_pool& pool)
{
    if (!pool.caller_buffer) pool.caller_buffer = new_input_buffer();
    return pool.caller_buffer != nullptr;
}

// How far the workers have come: the jobs taken from the ring and the
// files counted. The caller's only.
std::uint64_t worker_progress(const counting_pool& pool)
{
    std::uint64_t progress = pool.jobs.claimed.load();
    if (pool.counted_by_worker)
        for (std::size_t i = 0; i < pool.workers.size(); ++i)
            progress += pool.counted_by_worker[i].files.load(std::memory_order_relaxed);
    return progress;
}

// The caller waits while nobody has taken the job, for as long as the
// workers go on taking jobs or counting files: true once it is taken or
// done; false at once when they have done neither since the caller last
// counted a job that nobody took, and when they do neither for
// take_over_time: each is busy with something that may take long (a
// listing ahead slow to open, a file system slow to answer).
bool wait_while_workers_take(counting_pool& pool, file_part& job)
{
    const auto taken_or_done = [&] { return job.done.load() || job_taken(pool.jobs, job); };
    if (taken_or_done()) return true;  // mostly: no lock for it
    std::uint64_t claimed = worker_progress(pool);
    if (claimed == pool.held_up_at) return false;
    std::unique_lock<std::mutex> held(pool.lock);
    pool.awaited.store(&job);
    auto next_call = std::chrono::steady_clock::now() + while_waiting_interval;
    bool taken = true;
    while (!pool.awaited_done.wait_for(held, take_over_time, taken_or_done)) {
        const std::uint64_t now_claimed = worker_progress(pool);
        if (now_claimed == claimed) {
            taken = false;
            break;
        }
        claimed = now_claimed;
        if (pool.while_waiting && std::chrono::steady_clock::now() >= next_call) {
            held.unlock();
            pool.while_waiting(pool.while_waiting_context);
            held.lock();
            next_call = std::chrono::steady_clock::now() + while_waiting_interval;
        }
    }
    pool.awaited.store(nullptr);
    return taken || taken_or_done();
}

void count_and_finish_here(counting_pool& pool, file_part& job)
{
    count_here(pool, job);
    job.done.store(true, std::memory_order_release);
}

// Workers counting or listing now: they come back for more soon.
std::uint64_t busy_workers(const counting_pool& pool)
{
    const int busy = pool.started_workers.load() - pool.idle_workers.load();
    return busy > 0 ? static_cast<std::uint64_t>(busy) : 0;
}

// Wakes one sleeping worker, or all. Sleepers wait on the signal's value,
// not under a lock: with a lock, at 15 threads the walk's thread waited for
// it behind workers going to sleep and waking.
void wake_workers(counting_pool& pool, bool all = false)
{
    pool.work_signal.fetch_add(1);
    if (all)
        platform_wake_all(pool.work_signal);
    else
        platform_wake_one(pool.work_signal);
}

// Wakes a sleeping worker when no idle worker spins, so that none would take waiting jobs soon.
void wake_if_nobody_spins(counting_pool& pool)
{
    if (pool.sleeping_workers.load() > 0 && pool.spinning_workers.load() == 0) wake_workers(pool);
}

// An idle worker waits awake as the wait policy has it (the one spinner, on
// a machine with a processor for every thread); every other idle worker
// sleeps until woken.
void wait_for_work(counting_pool& pool)
{
    pool.idle_workers.fetch_add(1);
    const int spinning = pool.spinning_workers.fetch_add(1) + 1;
    const bool found = wait_awake(choose_wait(waiter::idle_worker, situation(pool, spinning)),
                                  [&] { return work_waiting(pool) || pool.stopping.load(); });
    pool.spinning_workers.fetch_sub(1);
    if (!found) {
        // Sequentially consistent, with the caller's store of published and
        // its loads of sleeping_workers and spinning_workers in
        // wake_if_nobody_spins: either the caller sees this worker asleep,
        // and no spinner, and changes the signal, or this worker sees the
        // job before it waits on the signal's value it read before looking.
        pool.sleeping_workers.fetch_add(1);
        for (;;) {
            const unsigned seen = pool.work_signal.load();
            if (work_waiting(pool) || pool.stopping.load()) break;
            platform_wait_while(pool.work_signal, seen);
        }
        pool.sleeping_workers.fetch_sub(1);
    }
    pool.idle_workers.fetch_sub(1);
}

// Adds nodes to be listed, and wakes a worker for them if nobody would take
// them soon.
void add_listings(counting_pool& pool, const listing_nodes& nodes)
{
    if (add_listings(pool.listings, nodes)) wake_if_nobody_spins(pool);
}

// Lists a node ahead of the walk; with room for more, makes and hands over
// nodes for its subdirectories before it says it is done, so that the walk,
// seeing it done, finds them there.
void list_here(counting_pool& pool, listing_node& node)
{
    const bool listed = list_node(pool.listings, node);
    listing_nodes handed;  // this thread's to hand over, once the node is the walk's
    if (listed && !node.subdirectories.empty() && room_ahead(pool.listings)) {
        try {
            node.below = nodes_below(node.path, node.place, node.subdirectories, node.rules);
            handed = node.below;
        } catch (const std::bad_alloc&) {
            node.below.clear();  // the walk makes nodes for them, or lists them itself
            renew_exception_reserve();
        }
    }
    // Reading when its entries were read, opening when it could not be held.
    int state = node.state.load();
    if ((state == LISTING_READING || state == LISTING_OPENING || state == LISTING_TAKEN) &&
        node.state.compare_exchange_strong(state, listed ? LISTING_DONE : LISTING_FAILED)) {
        add_listings(pool, handed);
        return;
    }
    // The walk came and listed it itself: what was listed here goes.
    if (listed) {
        count_come_to(pool.listings, node);
        platform_close_directory(take_listed_directory(pool.listings, node));
    }
}

// A worker's feed: the files of the part it has taken, then those of the
// next part of the ring, and each part laid out and done once its last
// file is counted. A worker that holds files in flight takes another part
// only while at least one waits for every worker: when the walk hands parts
// over no faster than they are counted, a worker that took all there were
// would count them one after another while the others wait; when they come
// faster, each worker keeps its ring full.
struct worker_feed {
    counting_pool* pool;
    std::atomic<std::uint64_t>* counted;  // this worker's count of files, or nullptr
    file_part* part = nullptr;            // the part whose files it hands out, until the last is handed out
    std::size_t next = 0;                 // of its files, the next to hand out
};

file_job* take_for_worker(void* context, unsigned held)
{
    worker_feed& feed = *static_cast<worker_feed*>(context);
    if (!feed.part) {
        counting_pool& pool = *feed.pool;
        if (held > 0 && untaken(pool.jobs) < static_cast<std::uint64_t>(pool.started_workers.load())) return nullptr;
        // Directories wait to be listed and nobody lists: this worker does,
        // between two parts, once it holds no file in flight, so that the
        // walk seldom comes to a directory nobody has listed.
        if (held == 0 && pool.listings.listers.load(std::memory_order_relaxed) == 0 &&
            listing_for_a_lister(pool.listings))
            return nullptr;
        file_part* const part = take_job(pool.jobs);
        if (!part) return nullptr;
        // A batch of jobs waiting for each busy worker and nobody to take them:
        // wake a worker from here, not from the caller, so that fewer wait for
        // this worker once it is done.
        if (untaken(pool.jobs) >= wake_batch * busy_workers(pool)) wake_if_nobody_spins(pool);
        part->uncounted.store(part->count, std::memory_order_relaxed);
        feed.part = part;
        feed.next = 0;
    }
    file_job& file = feed.part->files[feed.next];
    // Once its last file is handed out, the part may be done and written
    // before this feed is asked again: it is not looked at from here on.
    if (++feed.next == feed.part->count) feed.part = nullptr;
    return &file;
}

// Files of a taken part are counted: the last of them lays it out and marks it done.
void finish_files(counting_pool& pool, file_part& part, std::size_t counted)
{
    if (part.uncounted.fetch_sub(counted) != counted) return;
    if (pool.finish_part) pool.finish_part(pool.finish_part_context, part);
    part.done.store(true);
    finished(pool, &part);
}

void finish_counted(void* context, file_job& file)
{
    worker_feed& feed = *static_cast<worker_feed*>(context);
    if (feed.counted) feed.counted->store(feed.counted->load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    finish_files(*feed.pool, *file.part, 1);
}

// The files of the part not yet handed out are left to whoever waits for
// it; the feed looks at the part no more. Wakes the caller, should it sleep
// for just this part.
void let_go(void* context)
{
    worker_feed& feed = *static_cast<worker_feed*>(context);
    file_part* const part = feed.part;
    if (!part) return;
    feed.part = nullptr;
    part->left_from.store(feed.next);
    finished(*feed.pool, part);
}

void work(counting_pool& pool, unsigned char* buffer, std::size_t index)
{
    // The reader is made on its own thread: a file ring is used by the thread that made it.
    file_reader reader = open_file_reader(buffer, pool.reads);
    worker_feed own{&pool, pool.counted_by_worker ? &pool.counted_by_worker[index].files : nullptr};
    const job_feed feed{take_for_worker, finish_counted, &own, let_go};
    for (;;) {
        // Files first, then directories to list ahead: listings first would
        // leave the files that the report waits for behind them.
        read_jobs(reader, feed);
        if (std::shared_ptr<listing_node> node = take_listing_job(pool.listings)) {
            list_here(pool, *node);
            // Sequentially consistent, with a sleeper's look at the listers
            // in its wait condition, as for published.
            listing_finished(pool.listings);
            if (listing_for_a_lister(pool.listings)) wake_if_nobody_spins(pool);
            continue;
        }
        if (pool.stopping.load() && !work_waiting(pool)) break;
        wait_for_work(pool);
    }
    close_file_reader(reader);
}

// The ring is made with the first worker, once there is room to spare for
// threads; until then the one job that may wait is held in first_waiting.
bool make_ring(counting_pool& pool)
{
    if (!make_job_ring(pool.jobs, pool.jobs_size)) return false;
    if (file_part* const first = pool.first_waiting) {
        pool.first_waiting = nullptr;
        place_job(pool.jobs, *first);
        publish_jobs(pool.jobs);
    }
    return true;
}

std::uint64_t waiting_jobs(const counting_pool& pool)
{
    return untaken(pool.jobs) + (pool.first_waiting ? 1 : 0) + static_cast<std::uint64_t>(pool.listings.waiting.load());
}

// No thread could be started: every job is counted here from now on, as it
// comes, as with one thread; none waits, and no memory goes to jobs that wait.
void count_everything_here(counting_pool& pool)
{
    if (file_part* const first = pool.first_waiting) {
        pool.first_waiting = nullptr;
        count_and_finish_here(pool, *first);
    }
    if (has_slots(pool.jobs)) {
        publish_jobs(pool.jobs);
        while (file_part* waiting = take_job(pool.jobs)) count_and_finish_here(pool, *waiting);
    }
    count_on_caller_only(pool);
}

struct worker_start {
    counting_pool* pool;
    unsigned char* buffer;
    bool started = false;
};

void start_thread(void* context)
{
    worker_start& start = *static_cast<worker_start*>(context);
    try {
        start.pool->workers.emplace_back(work, std::ref(*start.pool), start.buffer, start.pool->workers.size());
        start.started = true;
    } catch (const std::system_error&) {
        // No thread: the run goes on with those there are.
    } catch (const std::bad_alloc&) {
        renew_exception_reserve();
    }
}

void start_worker(counting_pool& pool)
{
    // A worker starts only with room to spare beside its stack and buffer:
    // the walk's own memory must not run short for a thread the run can do
    // without. A worker that cannot have its read buffer is not started.
    unsigned char* const buffer =
        room_to_spare() && (has_slots(pool.jobs) || make_ring(pool)) ? new_input_buffer() : nullptr;
    if (!buffer) {
        pool.cannot_start_more = true;
        return;
    }
    // Started with the interruptions blocked: a worker never takes them, so
    // that the status line is erased on the thread that draws it.
    worker_start start{&pool, buffer};
    platform_with_interruptions_blocked(start_thread, &start);
    if (start.started) {
        pool.started_workers.fetch_add(1);
    } else {
        delete_input_buffer(buffer);
        pool.cannot_start_more = true;
    }
}

// A worker is started when a job waits untaken, no worker is idle, and the
// limit allows one; the first worker only once two jobs wait, or when asked.
void start_worker_if_needed(counting_pool& pool, std::uint64_t waiting_for_first)
{
    if (pool.cannot_start_more || static_cast<int>(pool.workers.size()) >= pool.thread_limit) return;
    if (pool.idle_workers.load() > 0) return;
    const std::uint64_t waiting = waiting_jobs(pool);
    if (waiting == 0 || (pool.workers.empty() && waiting < waiting_for_first)) return;
    start_worker(pool);
}

// Makes the jobs placed in the ring visible to the workers, a batch at a
// time: each store of published costs the workers that watch it a cache miss.
void publish(counting_pool& pool)
{
    publish_jobs(pool.jobs);
    start_worker_if_needed(pool, 2);
    if (untaken(pool.jobs) >= wake_batch * (busy_workers(pool) + 1)) wake_if_nobody_spins(pool);
}

}  // namespace

counting_pool::~counting_pool() { stop_pool(*this); }

void start_pool(counting_pool& pool, int thread_limit, int processors, std::size_t ring_size, read_choice reads)
{
    pool.thread_limit = thread_limit;
    pool.reads = reads;
    pool.processors = processors < 1 ? 1 : processors;
    pool.may_spin = waits_may_spin(pool.processors, thread_limit);
    if (thread_limit <= 1) return;
    // Threads, their ring and the files that wait in it need memory that a
    // one-thread run does without: with little to spare, the run is one.
    if (!room_to_spare()) {
        pool.thread_limit = 1;
        return;
    }
    platform_limit_thread_stacks(worker_stack_size);
    pool.jobs_size = ring_size < 1 ? 1 : ring_size;
    pool.counted_by_worker.reset(new (std::nothrow)
                                     counting_pool::files_counted[static_cast<std::size_t>(thread_limit)]);
}

void count_file_here(counting_pool& pool, file_job& file)
{
    if (!pool.caller_buffer) pool.caller_buffer = new_input_buffer();
    count_job(file, pool.caller_buffer);
}

namespace {

// The files a worker left of a part it let go of, counted here.
void count_what_was_left(counting_pool& pool, file_part& part)
{
    const std::size_t from = part.left_from.load();
    if (from == file_part::not_left || from >= part.count) return;
    part.left_from.store(part.count);  // taken over: counted once
    for (std::size_t i = from; i < part.count; ++i) count_file_here(pool, part.files[i]);
    finish_files(pool, part, part.count - from);
}

}  // namespace

void count_here(counting_pool& pool, file_part& job)
{
    for (std::size_t i = 0; i < job.count; ++i) count_file_here(pool, job.files[i]);
}

void hand_over(counting_pool& pool, file_part& job)
{
    if (pool.thread_limit <= 1) {
        count_and_finish_here(pool, job);
        return;
    }
    if (!has_slots(pool.jobs)) {
        if (!pool.first_waiting) {
            pool.first_waiting = &job;  // waits for a second job, or for the walk to move on
            return;
        }
        start_worker_if_needed(pool, 1);
        if (!has_slots(pool.jobs)) {
            count_everything_here(pool);
            count_and_finish_here(pool, job);
            return;
        }
    }
    // The ring is full: a worker should take the oldest job, or else it is
    // counted here to make room.
    while (!place_job(pool.jobs, job)) {
        publish(pool);
        start_worker_if_needed(pool, 1);
        if (file_part* oldest = take_job(pool.jobs)) count_and_finish_here(pool, *oldest);
    }
    if (unpublished(pool.jobs) >= publish_batch) publish(pool);
    if (pool.workers.empty() && pool.cannot_start_more) count_everything_here(pool);
}

void nudge_pool(counting_pool& pool, bool moving_on)
{
    if (pool.thread_limit <= 1) return;
    if (!has_slots(pool.jobs)) {
        if (pool.first_waiting && moving_on) {
            start_worker_if_needed(pool, 1);
            if (!has_slots(pool.jobs)) count_everything_here(pool);
        }
        return;
    }
    if (unpublished(pool.jobs) != 0) publish(pool);
    start_worker_if_needed(pool, moving_on ? 1 : 2);
    // A job waits and the whole pool sleeps: nobody would take it before the walk waits.
    if (untaken(pool.jobs) > 0 && pool.sleeping_workers.load() == pool.started_workers.load())
        wake_if_nobody_spins(pool);
}

void wait_for(counting_pool& pool, file_part& job)
{
    const auto done = [&] { return job.done.load(); };
    if (done()) return;
    if (pool.first_waiting == &job) {
        pool.first_waiting = nullptr;
        count_and_finish_here(pool, job);
        return;
    }
    nudge_pool(pool, false);
    if (pool.started_workers.load() == 0) {
        if (has_slots(pool.jobs) && take_this_job(pool.jobs, job)) {
            count_and_finish_here(pool, job);
            return;
        }
    } else {
        wake_if_nobody_spins(pool);
        // Nobody takes it soon: every worker is busy with something else (a
        // listing ahead slow to open, a file system slow to answer) that may
        // take long, so the caller counts it itself rather than wait for one
        // to come free; unless it has no buffer and can have none, when the
        // workers, which have theirs, count it.
        if (has_slots(pool.jobs) && !wait_while_workers_take(pool, job) && has_caller_buffer(pool) &&
            take_this_job(pool.jobs, job)) {
            pool.held_up_at = worker_progress(pool);
            count_and_finish_here(pool, job);
            return;
        }
    }
    // Should its worker let go of it, the caller counts what it left.
    wait_until_done(pool, &job, [&] { return done() || job.left_from.load() != file_part::not_left; });
    count_what_was_left(pool, job);
    wait_until_done(pool, &job, done);
}

void wait_for_later(counting_pool& pool, file_part& job)
{
    const auto done = [&] { return job.done.load() || job.left_from.load() != file_part::not_left; };
    if (done() || pool.started_workers.load() == 0 || pool.first_waiting) return;
    nudge_pool(pool, false);
    if (pool.started_workers.load() == 0) return;
    wake_if_nobody_spins(pool);
    // Nobody takes it: the caller counts the jobs before it itself, as it waits for each.
    if (!wait_while_workers_take(pool, job)) return;
    wait_until_done(pool, &job, done);
}

void start_listing_ahead(counting_pool& pool)
{
    if (pool.thread_limit <= 1 || pool.listings.base) return;
    int error = 0;
    pool.listings.base = platform_hold_directory(error);
}

// The base is held only while there are threads that may list.
bool lists_ahead(const counting_pool& pool) { return pool.listings.base && room_ahead(pool.listings); }

void hand_over_listings(counting_pool& pool, const listing_nodes& nodes)
{
    add_listings(pool, nodes);
    start_worker_if_needed(pool, 2);
}

bool come_to_listing(counting_pool& pool, listing_node& node)
{
    if (take_listing(node)) return false;
    // A lister that has not begun to read the entries within the spin may
    // have lost its processor for a while: the walk lists the directory itself.
    const auto done = [&] { return node.state.load() >= LISTING_DONE; };
    int taken = LISTING_TAKEN, opening = LISTING_OPENING;
    if (!done() && !wait_awake(choose_wait(waiter::caller_for_listing, situation(pool)), done)) {
        if (node.state.compare_exchange_strong(taken, LISTING_ABANDONED)) return false;
        // Still in its open, which may wait for long: that try counts as the
        // first, failed, and the walk makes one more itself.
        if (node.state.compare_exchange_strong(opening, LISTING_ABANDONED_OPENING)) return false;
        // Its entries are being read: that try is the one made first, and
        // its outcome is waited for, so that a listing that fails is tried
        // once more whoever made the first try.
        while (!done()) std::this_thread::sleep_for(reading_wait);
    }
    if (node.state.load() != LISTING_DONE) return false;
    count_come_to(pool.listings, node);
    return true;
}

namespace {

// Ends the workers once they are idle and joins them; their buffers and
// stacks go with them, and so does the ring.
void end_workers(counting_pool& pool)
{
    // Nodes not taken stay waiting, for the walk to list itself; a worker
    // that lists one meanwhile adds no more, so that the workers can end.
    close_listings(pool.listings);
    if (!pool.workers.empty()) {
        pool.stopping.store(true);
        wake_workers(pool, true);
        pool.workers.clear();
    }
    free_job_ring(pool.jobs);
    platform_close_directory(pool.listings.base);
    pool.listings.base = nullptr;
}

}  // namespace

void count_on_caller_only(counting_pool& pool)
{
    if (pool.thread_limit <= 1) return;
    end_workers(pool);
    pool.jobs_size = 0;
    pool.thread_limit = 1;
    pool.cannot_start_more = true;
}

void stop_pool(counting_pool& pool)
{
    end_workers(pool);
    delete_input_buffer(pool.caller_buffer);
    pool.caller_buffer = nullptr;
}
