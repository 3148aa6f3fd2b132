// The threads that count files. The report hands over runs of selected
// files (file_part), in report order, through the job ring; a worker takes
// a part and hands its files to its file reader, which opens, reads, scans
// and closes each; once the part's last file is counted, the worker lays it
// out (finish_part) and marks it done. Workers start only
// when there is work that no idle worker can take: a lone first file waits
// until a second one comes or the walk moves to another directory, so that a
// run of one small file starts no thread. With one thread, no thread starts
// at all and the caller counts every file as it is handed over.
//
// Handing over and taking a file cost no system call while the threads are
// busy, and where there is a processor for each thread of the run, a thread
// that runs out of work spins a little before it sleeps, so that it is
// seldom asleep when work comes; elsewhere it sleeps at once. A worker with nothing to
// count lists directories ahead of the walk (the listing queue).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "job_ring.h"
#include "listing_queue.h"
#include "reading/file_reader.h"

struct counting_pool {
    int thread_limit = 1;
    bool cannot_start_more = false;  // a thread or its buffer could not be had: go on with those there are
    read_choice reads;
    job_ring jobs;                       // made with the first worker
    std::uint64_t jobs_size = 0;         // the ring's size, once it is made
    file_part* first_waiting = nullptr;  // before there is a ring: the one job that waits
    // The workers' progress (worker_progress) when the caller last counted
    // a job that no worker took: while it stays so, no worker has taken a
    // job or counted a file since. The caller's.
    std::uint64_t held_up_at = ~std::uint64_t{0};
    // Files each worker has counted, on a line of its own: a part keeps a
    // worker for many files, so that the ring's claims alone say too
    // seldom that the workers go on.
    struct alignas(64) files_counted {
        std::atomic<std::uint64_t> files{0};
    };
    std::unique_ptr<files_counted[]> counted_by_worker;  // one for each worker that may start
    alignas(64) std::atomic<int> idle_workers{0};
    int processors = 1;     // that the run may use: those the process may run on, but for what others keep busy
    bool may_spin = false;  // a processor for each of the run's threads: waits may spin before they sleep
    std::atomic<int> started_workers{0};
    std::atomic<int> spinning_workers{0};
    std::atomic<int> sleeping_workers{0};
    std::atomic<const void*> awaited{nullptr};  // the job the caller sleeps for, if any
    std::atomic<bool> stopping{false};
    std::atomic<unsigned> work_signal{0};  // changed when a job or a listing waits, or the pool stops
    std::mutex lock;                       // for the caller's sleep only
    std::condition_variable awaited_done;  // the awaited job is done
    listing_queue listings;
    // Called now and then on the caller's thread while it sleeps for a
    // worker (the report redraws its status line), without the pool's lock.
    void (*while_waiting)(void* context) = nullptr;
    void* while_waiting_context = nullptr;
    // Called on a worker's thread once it has counted a part's last file,
    // before the part is marked done: the report lays the part out there.
    void (*finish_part)(void* context, file_part& part) = nullptr;
    void* finish_part_context = nullptr;
    std::vector<std::jthread> workers;
    unsigned char* caller_buffer = nullptr;  // for the jobs counted on the caller's thread

    counting_pool() = default;
    counting_pool(const counting_pool&) = delete;
    counting_pool& operator=(const counting_pool&) = delete;
    ~counting_pool();  // stops and joins the workers, on every way out
};

// A pool of up to thread_limit threads reading on path, with room for
// ring_size jobs handed over and not yet taken.
void start_pool(counting_pool& pool, int thread_limit, int processors, std::size_t ring_size, read_choice reads = {});

// Hands a job over to be counted, or with one thread counts it here. Waits
// for room in the ring itself, counting the oldest waiting job here if need be.
void hand_over(counting_pool& pool, file_part& job);

// Makes every job handed over visible and wakes a worker if none would take
// them. With moving_on (the walk goes on to another directory), a single
// waiting job is enough to start the first worker; otherwise it takes two, so
// that a run of one small file starts no thread.
void nudge_pool(counting_pool& pool, bool moving_on);

// Returns once the job is done; a job that no worker takes while the
// workers take none for a few milliseconds (they may be held up for long),
// or take none since the caller last counted one so, is counted here,
// where the caller has a buffer or can have one. Jobs must be waited for
// in the order they were handed over.
void wait_for(counting_pool& pool, file_part& job);

// Returns once a job handed over, which need not be the oldest waiting, is
// done, when there are workers to count it; else at once, and the caller
// waits for the jobs in order. Also at once when the workers take no job
// while it waits untaken (as wait_for), the caller then counting them.
void wait_for_later(counting_pool& pool, file_part& job);

// Counts every file of a job on the caller's thread, with the caller's
// buffer; does not set done, nor lay the job out.
void count_here(counting_pool& pool, file_part& job);

// Counts one file on the caller's thread, with the caller's buffer.
void count_file_here(counting_pool& pool, file_job& file);

// Lists directories ahead of the walk from now on, when there may be
// threads to do it: holds the directory the walk is in, the start
// directory, as their base until the workers end. Without a descriptor for
// it, nothing is listed ahead.
void start_listing_ahead(counting_pool& pool);

// Whether the walk should make nodes for the subdirectories it lists itself:
// there are threads that may list them, and not too much listed is waiting.
bool lists_ahead(const counting_pool& pool);

// Hands nodes over to be listed ahead, in walk order with those waiting;
// nodes that nobody takes the walk lists itself when it comes to them.
void hand_over_listings(counting_pool& pool, const listing_nodes& nodes);

// The walk has come to a node. True when it was listed ahead (waiting, a
// little, for a worker that has it in hand, and for as long as that worker
// reads its entries): its lists are then the caller's, and no longer count
// toward the bound. False when it failed (the caller tries once more), when
// nobody had taken it, or when its worker is slow to begin reading it: the
// caller has then taken it, and lists the directory itself.
bool come_to_listing(counting_pool& pool, listing_node& node);

// Ends the workers once they are idle. Every job handed over must be done.
void stop_pool(counting_pool& pool);

// Ends the workers and frees what threads need: from then on every job is
// counted by the caller as it is handed over, as with one thread. Every job
// handed over must be done.
void count_on_caller_only(counting_pool& pool);
