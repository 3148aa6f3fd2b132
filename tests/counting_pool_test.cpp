// The counting pool on its own, without the report's window: it must keep its
// own bound on the jobs in its ring, count every job exactly once, and join
// its threads when it goes out of scope; and list directories ahead of a
// walk, in walk order, within its bound on the names listed ahead.
#include "scheduling/counting_pool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "file_parts.h"
#include "program_runner.h"
#include "report/report.h"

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
    std::vector<std::string> names;
    for (int f = 0; f < files; ++f) {
        names.push_back(std::string("f").append(std::to_string(f)).append(".c"));
        tree.write(names.back(), std::string(static_cast<std::size_t>(f % 7), '\n'));
    }
    platform_directory* directory = hold(tree.root());
    ASSERT_NE(directory, nullptr);
    for (int threads : {2, 3, 8}) {
        for (std::size_t ring : {1u, 2u, 4u, 64u}) {
            for (std::size_t per_part : {1u, 3u, 64u}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, ring of " + std::to_string(ring) + ", parts of " +
                             std::to_string(per_part));
                watchdog guard(std::chrono::seconds(30));
                std::vector<std::unique_ptr<file_part>> parts = parts_of(directory, names, per_part);
                {
                    counting_pool pool;
                    start_pool(pool, threads, 2, ring);
                    // Handed over far faster than counted: only the pool's own bound keeps the ring sound.
                    for (const std::unique_ptr<file_part>& part : parts) hand_over(pool, *part);
                    for (const std::unique_ptr<file_part>& part : parts) wait_for(pool, *part);
                    // Workers did the counting: a build whose threads fail to start would test nothing here.
                    EXPECT_GT(pool.started_workers.load(), 0);
                    // No stop_pool: the pool's destructor joins its threads.
                }
                for (int f = 0; f < files; ++f) {
                    const file_job& job =
                        parts[static_cast<std::size_t>(f) / per_part]->files[static_cast<std::size_t>(f) % per_part];
                    const int lines =
                        f % 7 == 0 ? 0 : f % 7 + 1;  // k line ends: k + 1 empty lines; none in an empty file
                    ASSERT_EQ(job.name, names[static_cast<std::size_t>(f)]);
                    ASSERT_EQ(job.open_error, 0) << names[f];
                    ASSERT_EQ(job.tally.total, lines) << names[f];
                    ASSERT_EQ(job.tally.empty, lines) << names[f];
                }
            }
        }
    }
    platform_close_directory(directory);
}

// A report that leaves scope with files still being counted (an exception
// on its way out of the run, say) stops its workers before it frees the
// entries they write into; AddressSanitizer shows it where it does not.
TEST(report, leaving_scope_with_jobs_in_flight_stops_the_workers_first)
{
    POSIX_ONLY("links the POSIX platform");
    temporary_tree tree;
    for (int f = 0; f < 400; ++f) tree.write(std::string("f").append(std::to_string(f)).append(".c"), "int a;\n");
    for (int round = 0; round < 5; ++round) {
        watchdog guard(std::chrono::seconds(30));
        platform_directory* directory = hold(tree.root());
        ASSERT_NE(directory, nullptr);
        {
            report_queue report;
            start_report(report, 8);
            std::vector<std::string> names;
            for (int f = 0; f < 400; ++f) names.push_back(std::string("f").append(std::to_string(f)).append(".c"));
            report_files(report, directory, names, false);
            nudge_pool(report.pool, true);
            // Leaves scope here, most files not yet written.
        }
        platform_close_directory(directory);
    }
}

TEST(listing_ahead, nodes_carry_path_and_place_in_walk_order_down_to_the_depth_bound)
{
    const listing_nodes top = nodes_below("", {}, {"a", "b"});
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[1]->path, "b");
    EXPECT_EQ(top[1]->place, (std::vector<std::uint32_t>{1}));
    const listing_nodes below = nodes_below("a/x", {0, 3}, {"c", "d"});
    ASSERT_EQ(below.size(), 2u);
    EXPECT_EQ(below[1]->path, "a/x/d");
    EXPECT_EQ(below[1]->place, (std::vector<std::uint32_t>{0, 3, 1}));
    EXPECT_EQ(below[0]->state.load(), LISTING_WAITING);
    // Depth first: a directory, then those below it, then its next sibling.
    const std::vector<std::vector<std::uint32_t>> in_walk_order = {{0}, {0, 0}, {0, 0, 5}, {0, 1}, {1}, {1, 0}, {2}};
    for (std::size_t i = 0; i < in_walk_order.size(); ++i)
        for (std::size_t j = 0; j < in_walk_order.size(); ++j)
            EXPECT_EQ(walk_order_less(in_walk_order[i], in_walk_order[j]), i < j) << i << " " << j;
    const std::vector<std::uint32_t> deepest(max_listing_depth - 1, 0), too_deep(max_listing_depth, 0);
    EXPECT_EQ(nodes_below("p", deepest, {"c"}).size(), 1u);
    EXPECT_TRUE(nodes_below("p", too_deep, {"c"}).empty());
}

// What a directory of the tree holds, read without the code under test.
void read_lists(const std::string& path, name_set& files, name_set& subdirectories)
{
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        (entry.is_directory() ? subdirectories : files).push_back(entry.path().filename().string());
    }
    sort_names(files);
    sort_names(subdirectories);
}

TEST(counting_pool, lists_ahead_of_a_walk_within_its_bound)
{
    POSIX_ONLY("links the POSIX platform");
    // Six directories, each with a file and four subdirectories of three files.
    temporary_tree tree;
    name_set top;
    for (int a = 0; a < 6; ++a) {
        top.push_back(std::string("a").append(std::to_string(a)));
        for (int b = 0; b < 4; ++b) tree.make_directory(top.back() + "/b" + std::to_string(b));
        tree.write(top.back() + "/top.c", "x\n");
        for (int b = 0; b < 4; ++b)
            for (int f = 0; f < 3; ++f)
                tree.write(top.back() + "/b" + std::to_string(b) + "/f" + std::to_string(f) + ".c", "x\n");
    }
    const long long all_names = 6 * 5 + 24 * 3, largest_directory = 5;
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    for (const long long bound : {1LL << 18, 6LL}) {
        for (const int threads : {2, 4}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, bound " + std::to_string(bound));
            watchdog guard(std::chrono::seconds(30));
            counting_pool pool;
            start_pool(pool, threads, 2, 64);
            pool.listings.max_names_ahead = bound;
            ASSERT_EQ(chdir(tree.root().c_str()), 0);
            start_listing_ahead(pool);  // holds the directory the walk is in
            ASSERT_EQ(chdir(before), 0);
            ASSERT_NE(pool.listings.base, nullptr);
            listing_nodes nodes = nodes_below("", {}, top);
            hand_over_listings(pool, nodes);
            // Let the workers run as far ahead as they may before the walk comes.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            if (bound > all_names) {
                while (pool.listings.names_ahead.load() < all_names && std::chrono::steady_clock::now() < give_up)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                EXPECT_EQ(pool.listings.names_ahead.load(), all_names);
            } else {
                // The workers reach the bound, however slow the machine, and
                // stay within it: each may have had one directory in hand.
                while (pool.listings.names_ahead.load() < bound && std::chrono::steady_clock::now() < give_up)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                EXPECT_GE(pool.listings.names_ahead.load(), bound);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                EXPECT_LE(pool.listings.names_ahead.load(), bound + threads * largest_directory);
            }
            // The walk: depth first, each node taken and listed here, or waited
            // for, with the lists the directory holds either way.
            int came_to = 0;
            const std::function<void(listing_node&)> visit = [&](listing_node& node) {
                // What the walk lists itself, it lists into lists of its own:
                // a worker slow to finish may still be writing the node's.
                listing_node own;
                listing_node* listed = &node;
                if (come_to_listing(pool, node)) {
                    ASSERT_EQ(node.state.load(), LISTING_DONE) << node.path;
                    ++came_to;
                } else {
                    // Taken here, or from a worker slow to begin or to open
                    // it; not failed: none of these listings may fail.
                    const int state = node.state.load();
                    ASSERT_TRUE(state == LISTING_TAKEN || state == LISTING_ABANDONED ||
                                state == LISTING_ABANDONED_OPENING)
                        << node.path << ": " << state;
                    own.path = node.path;
                    own.place = node.place;
                    listed = &own;
                    ASSERT_TRUE(list_ahead(pool.listings.base, own)) << node.path;
                }
                name_set files, subdirectories;
                read_lists(tree.path(listed->path), files, subdirectories);
                EXPECT_EQ(listed->files, files) << listed->path;
                EXPECT_EQ(listed->subdirectories, subdirectories) << listed->path;
                if (listed->below.empty() && !listed->subdirectories.empty()) {
                    listed->below = nodes_below(listed->path, listed->place, listed->subdirectories);
                    if (lists_ahead(pool)) hand_over_listings(pool, listed->below);
                }
                ASSERT_EQ(listed->below.size(), listed->subdirectories.size()) << listed->path;
                for (const auto& child : listed->below) visit(*child);
            };
            for (const auto& node : nodes) visit(*node);
            EXPECT_GT(came_to, 0);
            stop_pool(pool);  // a worker whose node the walk listed itself takes its names back as it ends
            EXPECT_EQ(pool.listings.names_ahead.load(), 0);
        }
    }
}

}  // namespace
