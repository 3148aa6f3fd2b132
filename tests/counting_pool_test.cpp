// The counting pool on its own, without the report's window: it must keep its
// own bound on the jobs in its ring, count every job exactly once, and join
// its threads when it goes out of scope.
#include "pipeline/counting_pool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "program_runner.h"

namespace {

// Ends the test program if the test body has not finished in time: a pool
// that loses a job waits for it for ever.
class watchdog {
public:
    explicit watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock<std::mutex> held(lock_);
              if (!finished_.wait_for(held, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "counting pool test: no progress in %lld s, a job was lost\n",
                               static_cast<long long>(limit.count()));
                  std::abort();
              }
          })
    {
    }
    ~watchdog()
    {
        {
            std::lock_guard<std::mutex> held(lock_);
            done_ = true;
        }
        finished_.notify_all();
        thread_.join();
    }

private:
    std::mutex lock_;
    std::condition_variable finished_;
    bool done_ = false;
    std::thread thread_;
};

platform_directory* hold(const std::string& path)
{
    char before[4096];
    if (!getcwd(before, sizeof before) || chdir(path.c_str()) != 0) return nullptr;
    int error = 0;
    platform_directory* directory = platform_hold_directory(error);
    if (chdir(before) != 0) std::abort();
    return directory;
}

TEST(counting_pool, keeps_its_own_bound_and_counts_every_job_once)
{
    POSIX_ONLY("links the POSIX platform");
    temporary_tree tree;
    const int files = 2000;
    std::deque<std::string> names;
    for (int f = 0; f < files; ++f) {
        names.push_back(std::string("f").append(std::to_string(f)).append(".c"));
        tree.write(names.back(), std::string(static_cast<std::size_t>(f % 7), '\n'));
    }
    platform_directory* directory = hold(tree.root());
    ASSERT_NE(directory, nullptr);
    for (int threads : {2, 3, 8}) {
        for (std::size_t ring : {1u, 2u, 4u, 64u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, ring of " + std::to_string(ring));
            watchdog guard(std::chrono::seconds(30));
            std::deque<file_job> jobs(files);
            {
                counting_pool pool;
                start_pool(pool, threads, 2, ring);
                // Handed over far faster than counted: only the pool's own bound keeps the ring sound.
                for (int f = 0; f < files; ++f) {
                    jobs[f].directory = directory;
                    jobs[f].name = names[f].c_str();
                    hand_over(pool, jobs[f]);
                }
                for (int f = 0; f < files; ++f) wait_for(pool, jobs[f]);
                // Workers did the counting: a build whose threads fail to start would test nothing here.
                EXPECT_GT(pool.started_workers.load(), 0);
                // No stop_pool: the pool's destructor joins its threads.
            }
            for (int f = 0; f < files; ++f) {
                const int lines = f % 7 == 0 ? 0 : f % 7 + 1;  // k line ends: k + 1 empty lines; none in an empty file
                ASSERT_EQ(jobs[f].open_error, 0) << names[f];
                ASSERT_EQ(jobs[f].tally.total, lines) << names[f];
                ASSERT_EQ(jobs[f].tally.empty, lines) << names[f];
            }
        }
    }
    platform_close_directory(directory);
}

}  // namespace
