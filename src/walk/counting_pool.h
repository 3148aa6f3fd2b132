// The threads that count opened files. The walk hands over each file it has
// opened, in report order; a worker reads and scans it, closes it, and marks
// its count done. Workers start only when there is work: the first file is
// counted by the caller, and a worker starts for a later file only when none
// is idle, up to the thread count. With one thread, no thread starts at all
// and every file is counted by the caller as it is handed over.
//
// Handing over and taking a file cost no system call while the threads are
// busy: files pass through a ring that the caller fills and the workers take
// from with one atomic step each, and a thread that runs out of work spins a
// little before it sleeps, so that it is seldom asleep when work comes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "run_records.h"

// One opened file and what counting it found. The worker writes the results,
// then sets done; the results are read only after done has been seen.
struct file_count {
    platform_file file;
    line_tally tally;
    long long default_rule_bytes = 0;     // LF bytes that the scanner's default rule copies
    const char* fatal_message = nullptr;  // the scanner failed on this file: the run ends here
    std::atomic<bool> done{false};
};

struct counting_pool {
    int thread_limit = 1;
    long long files_handed_over = 0;
    // The ring of files handed over: the caller writes slot published % size
    // and then advances published; a worker takes slot claimed % size by
    // advancing claimed. The caller never has more files in flight than the
    // ring holds, so no slot is written again before it has been taken.
    std::unique_ptr<std::atomic<file_count*>[]> ring;
    std::uint64_t ring_size = 0;
    std::atomic<std::uint64_t> published{0};
    std::atomic<std::uint64_t> claimed{0};
    std::atomic<int> idle_workers{0};
    std::atomic<int> sleeping_workers{0};
    std::atomic<bool> caller_waiting{false};
    std::atomic<bool> stopping{false};
    std::mutex lock;                        // for sleeping only
    std::condition_variable work_arrived;   // a file is waiting, or the pool stops
    std::condition_variable file_finished;  // a file's count is done
    std::vector<std::thread> workers;
    unsigned char* caller_buffer = nullptr;  // for the files counted on the caller's thread
};

// A pool of up to thread_limit threads, for up to max_in_flight files at a time.
void start_pool(counting_pool& pool, int thread_limit, std::size_t max_in_flight);

// Counts the file on the calling thread, or hands it to a worker.
void hand_over(counting_pool& pool, file_count& count);

// Returns once the file's count is done.
void wait_for(counting_pool& pool, file_count& count);

// Ends the workers once they are idle. Every file handed over must be done.
void stop_pool(counting_pool& pool);
