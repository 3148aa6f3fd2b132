// The run's budget of threads, files in waiting, held directories and
// descriptors, worked out by hand for each case from the rules it keeps:
// the walk keeps 3 descriptors; a worker takes 1 (on the ring path 2 and one
// for each question its ring may have in flight: 1, and more up to 16 from a
// quarter of what the workers leave at 3 each) and needs 1 more beside it
// for a directory; a quarter of what the workers
// leave goes to directories listed ahead (at most 256); the rest, within
// the files in waiting (256 a thread), to held directories; under a limit
// on memory the threads take at most a quarter of it at 2 MiB each, and
// names listed ahead another quarter at 64 bytes each.
#include "report/run_budget.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct budget_case {
    const char* what;
    int threads;
    read_path path;
    int descriptors;
    unsigned long long memory_limit;
    run_budget expected;
};

void PrintTo(const budget_case& c, std::ostream* out) { *out << c.what; }

std::string shown(const run_budget& b)
{
    return "workers " + std::to_string(b.workers) + ", files waiting " + std::to_string(b.max_files_waiting) +
           ", entries " + std::to_string(b.max_entries) + ", hold " + std::to_string(b.hold_directories) + ", held " +
           std::to_string(b.max_directories_held) + ", ahead " + std::to_string(b.max_directories_ahead) +
           ", names ahead " + std::to_string(b.max_names_ahead) + ", table " + std::to_string(b.descriptor_table) +
           ", questions " + std::to_string(b.questions_per_ring);
}

constexpr long long names_ahead = 1 << 18;

run_budget budget(int workers, std::size_t files, std::size_t entries, bool hold, std::size_t held, int ahead,
                  long long names, int table, unsigned questions = 1)
{
    run_budget b;
    b.questions_per_ring = questions;
    b.workers = workers;
    b.max_files_waiting = files;
    b.max_entries = entries;
    b.hold_directories = hold;
    b.max_directories_held = held;
    b.max_directories_ahead = ahead;
    b.max_names_ahead = names;
    b.descriptor_table = table;
    return b;
}

class run_budget_cases : public testing::TestWithParam<budget_case> {};

TEST_P(run_budget_cases, keeps_its_bounds)
{
    const budget_case& c = GetParam();
    const run_budget planned = plan_run_budget(c.threads, c.path, c.descriptors, c.memory_limit, names_ahead);
    EXPECT_EQ(shown(planned), shown(c.expected));
    // What it holds at once stays within what the process has.
    if (c.descriptors >= 4) {
        EXPECT_LE(planned.descriptor_table, c.descriptors);
    }
}

INSTANTIATE_TEST_SUITE_P(
    run_budget, run_budget_cases,
    testing::Values(
        // 4093 left: 8 workers; questions 1 + (4093 - 24) / 32, at most 16; 8 * 18 for them; 256
        // ahead (a quarter would be 987); the rest within 4096 files.
        budget_case{"8 threads on the ring, room for all", 8, read_path::ring, 4096, 0,
                    budget(8, 4096, 16384, true, 3693, 256, names_ahead, 3 + 144 + 256 + 3693, 16)},
        // 9 left: 2 workers (9 / 4), one question each (1 + 3 / 8), 6 for them, none ahead, 3 held.
        budget_case{"8 threads on the ring, 12 descriptors", 8, read_path::ring, 12, 0,
                    budget(2, 4096, 16384, true, 3, 0, names_ahead, 12, 1)},
        // 2 workers take 2; 256 ahead; a window of 4096 files, not 512.
        budget_case{"2 threads blocking", 2, read_path::blocking, 4096, 0,
                    budget(2, 4096, 16384, true, 3835, 256, names_ahead, 3 + 2 + 256 + 3835)},
        // 16 MiB: a quarter is 4 MiB, two threads; names 4 MiB / 64; the window as without a limit.
        budget_case{"2 threads on the ring under 16 MiB", 2, read_path::ring, 4096, 16ULL << 20,
                    budget(2, 4096, 16384, true, 3801, 256, 65536, 3 + 36 + 256 + 3801, 16)},
        // 7 left: 3 workers (7 / 2), 3 for them, 1 ahead ((7 - 3) / 4), 3 held.
        budget_case{"8 threads blocking, 10 descriptors", 8, read_path::blocking, 10, 0,
                    budget(3, 4096, 16384, true, 3, 1, names_ahead, 10)},
        // 1 left: no worker beside the walk, one directory held.
        budget_case{"8 threads on the ring, 4 descriptors", 8, read_path::ring, 4, 0,
                    budget(1, 2048, 8192, true, 1, 0, names_ahead, 4)},
        // Too few to hold a directory at all: the walk's position reaches each.
        budget_case{"8 threads, 1 descriptor", 8, read_path::ring, 1, 0,
                    budget(1, 2048, 8192, false, 1, 0, names_ahead, 4)},
        // 12 MB: a quarter is 3 MB, one thread of 2 MiB; names 3 MB / 64.
        budget_case{"64 threads under 12 MB", 64, read_path::ring, 4096, 12000000,
                    budget(1, 256, 4096, true, 256, 0, 46875, 3 + 256)},
        // 64 MiB: 16 MiB for threads, 8 of them; names within the default.
        budget_case{"16 threads blocking under 64 MiB, 100 descriptors", 16, read_path::blocking, 100, 64ULL << 20,
                    budget(8, 4096, 16384, true, 67, 22, names_ahead, 100)},
        budget_case{"one thread", 1, read_path::ring, 4096, 0, budget(1, 256, 4096, true, 256, 0, names_ahead, 259)},
        // 256 threads (4093 / 4 would be 1023): questions 1 + (4093 - 768) / 1024 = 4, 256 * 6 for
        // them; 639 ahead would be a quarter of what they leave, 256 at most.
        budget_case{"256 threads on the ring", 256, read_path::ring, 4096, 0,
                    budget(256, 65536, 262144, true, 4093 - 1536 - 256, 256, names_ahead, 4096, 4)}));

}  // namespace
