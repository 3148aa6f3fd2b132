#include "counting_pool.h"

#include <chrono>
#include <system_error>

#include "line_counting.h"
#include "platform/cpu_relax.h"
#include "scanner/line_scanner.h"

namespace {

// How long an idle worker, or the caller waiting for a file, spins before it
// sleeps. Waking a sleeping thread costs the waker a system call of several
// microseconds, most often on the caller's thread, which is the one the
// whole run waits for; while the walk goes on, a file comes every few
// microseconds.
constexpr auto spin_time = std::chrono::microseconds(200);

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

bool work_waiting(const counting_pool& pool) { return pool.claimed.load() < pool.published.load(); }

// Takes the next file from the ring, or nullptr when it is empty.
file_count* take_file(counting_pool& pool)
{
    std::uint64_t next = pool.claimed.load();
    while (next < pool.published.load()) {
        if (pool.claimed.compare_exchange_weak(next, next + 1)) return pool.ring[next % pool.ring_size].load();
    }
    return nullptr;
}

void wake(std::mutex& lock, std::condition_variable& condition, bool all = false)
{
    std::lock_guard<std::mutex> held(lock);
    if (all)
        condition.notify_all();
    else
        condition.notify_one();
}

void count_here(counting_pool& pool, file_count& count)
{
    if (!pool.caller_buffer) pool.caller_buffer = new_input_buffer();
    count_open_file(count, pool.caller_buffer);
    count.done.store(true, std::memory_order_release);
}

void work(counting_pool& pool)
{
    unsigned char* const buffer = new_input_buffer();
    for (;;) {
        file_count* count = take_file(pool);
        if (!count) {
            pool.idle_workers.fetch_add(1);
            if (!spin_until([&] { return work_waiting(pool) || pool.stopping.load(); })) {
                std::unique_lock<std::mutex> held(pool.lock);
                pool.sleeping_workers.fetch_add(1);
                pool.work_arrived.wait(held, [&] { return work_waiting(pool) || pool.stopping.load(); });
                pool.sleeping_workers.fetch_sub(1);
            }
            pool.idle_workers.fetch_sub(1);
            count = take_file(pool);
            if (!count) {
                if (pool.stopping.load() && !work_waiting(pool)) break;
                continue;
            }
        }
        // More files waiting and a worker asleep: wake it from here, not from the caller.
        if (work_waiting(pool) && pool.sleeping_workers.load() > 0) wake(pool.lock, pool.work_arrived);
        count_open_file(*count, buffer);
        count->done.store(true);
        if (pool.caller_waiting.load()) wake(pool.lock, pool.file_finished, true);
    }
    delete_input_buffer(buffer);
}

}  // namespace

void start_pool(counting_pool& pool, int thread_limit, std::size_t max_in_flight)
{
    pool.thread_limit = thread_limit;
    if (thread_limit <= 1) return;
    pool.ring_size = max_in_flight;
    pool.ring = std::make_unique<std::atomic<file_count*>[]>(max_in_flight);
}

void hand_over(counting_pool& pool, file_count& count)
{
    if (pool.thread_limit <= 1 || pool.files_handed_over++ == 0) {
        count_here(pool, count);
        return;
    }
    if (pool.idle_workers.load() == 0 && static_cast<int>(pool.workers.size()) < pool.thread_limit) {
        try {
            pool.workers.emplace_back(work, std::ref(pool));
        } catch (const std::system_error&) {
            // No thread to be had: the workers there are go on alone, and
            // with none at all the file is counted here.
            if (pool.workers.empty()) {
                count_here(pool, count);
                return;
            }
        }
    }
    const std::uint64_t slot = pool.published.load(std::memory_order_relaxed);
    pool.ring[slot % pool.ring_size].store(&count, std::memory_order_relaxed);
    pool.published.store(slot + 1);
    if (pool.sleeping_workers.load() > 0 && pool.idle_workers.load() == pool.sleeping_workers.load())
        wake(pool.lock, pool.work_arrived);
}

void wait_for(counting_pool& pool, file_count& count)
{
    const auto done = [&] { return count.done.load(); };
    if (done() || spin_until(done)) return;
    std::unique_lock<std::mutex> held(pool.lock);
    pool.caller_waiting.store(true);
    pool.file_finished.wait(held, done);
    pool.caller_waiting.store(false);
}

void stop_pool(counting_pool& pool)
{
    pool.stopping.store(true);
    wake(pool.lock, pool.work_arrived, true);
    for (std::thread& worker : pool.workers) worker.join();
    pool.workers.clear();
    delete_input_buffer(pool.caller_buffer);
    pool.caller_buffer = nullptr;
}
