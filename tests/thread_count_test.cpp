// The default thread count and the run's processors from what keeps the
// processors busy: the affinity mask, the threads of other processes found
// on each processor (or, where they were not placed, their number on the
// whole system) and a CPU quota.
#include "main/thread_count.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct load_case {
    const char* what;
    std::string allowed;  // by processor number, '1' where the mask allows it
    std::string placed;   // by processor number, the threads found there; empty: none placed
    int elsewhere;        // running elsewhere on the whole system
    int quota;
    int threads;     // the default thread count
    int processors;  // the run's processors
};

processor_load load_of(const load_case& figures)
{
    processor_load load;
    for (const char c : figures.allowed) load.allowed.push_back(c == '1');
    for (const char c : figures.placed) load.running_on.push_back(c - '0');
    load.running_elsewhere = figures.elsewhere;
    load.quota = figures.quota;
    return load;
}

const load_case cases[] = {
    {"all fifteen, idle", "111111111111111", "", 0, 0, 14, 15},
    {"all fifteen, three running, not placed", "111111111111111", "", 3, 0, 11, 12},
    {"all fifteen, most running: at most half count", "111111111111111", "", 40, 0, 7, 8},
    // Four allowed while the other eleven are busy: none of those count.
    {"0-3, busy on 4-14", "111100000000000", "000011111111111", 11, 0, 3, 4},
    {"0-3, busy on 4-14, not placed", "111100000000000", "", 11, 0, 2, 2},
    {"0-3, one on 2 and eleven on 4-14", "111100000000000", "001011111111111", 12, 0, 2, 3},
    {"0-3, five on 0 and 1: at most half count", "111100000000000", "230000000000000", 5, 0, 2, 2},
    {"0-7, three among them and ten beyond", "111111110000000", "100200002222200", 13, 0, 4, 5},
    {"a mask with gaps counts only its own", "010101010101000", "105110101000000", 10, 0, 4, 5},
    {"found on fewer processors than the mask has", "11111111", "0200", 2, 0, 5, 6},
    {"found beyond the last processor allowed", "1111", "00000000000000000003", 3, 0, 3, 4},
    {"two processors, others running", "110000000000000", "", 5, 0, 2, 1},
    {"two processors, idle", "110000000000000", "", 0, 0, 2, 2},
    {"one processor", "000100000000000", "", 4, 0, 1, 1},
    {"no processor known", "", "", 0, 0, 1, 1},
    // A quota of fewer processors than the mask allows is what the run gets.
    {"quota 4 of 15, idle", "111111111111111", "", 0, 4, 3, 4},
    {"quota 4 of 15, three running, not placed", "111111111111111", "", 3, 4, 2, 2},
    {"quota 4 of 0-7, one placed on 3", "111111110000000", "000100000000000", 1, 4, 2, 3},
    {"quota 2 of 8, others running", "11111111", "", 3, 2, 2, 1},
    {"quota above the mask", "1111", "", 0, 9, 3, 4},
    {"more processors than threads may be", std::string(300, '1'), "", 0, 0, 256, 300},
};

TEST(thread_count, default_and_processors_from_what_keeps_them_busy)
{
    for (const load_case& figures : cases) {
        SCOPED_TRACE(figures.what);
        const processor_load load = load_of(figures);
        EXPECT_EQ(default_thread_count(load), figures.threads);
        EXPECT_EQ(processors_free_for_the_run(load), figures.processors);
    }
}

}  // namespace
