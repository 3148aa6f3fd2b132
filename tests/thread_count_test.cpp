// The default thread count and the run's processors from the processors
// and their load: those the affinity mask allows, those online, a CPU quota
// and the threads of other processes running on the whole system.
#include <gtest/gtest.h>

#include "scheduling/processor_share.h"

namespace {

struct load_case {
    const char* what;
    processor_load load;  // allowed, online, quota, running elsewhere
    int threads;          // the default thread count
    int processors;       // the run's processors
};

const load_case cases[] = {
    {"all fifteen, idle", {15, 15, 0, 0}, 14, 15},
    {"all fifteen, three running", {15, 15, 0, 3}, 11, 12},
    {"all fifteen, most running: at most half count", {15, 15, 0, 40}, 7, 8},
    // Four allowed while eleven others run: the eleven left out take them.
    {"0-3 beside eleven running", {4, 15, 0, 11}, 3, 4},
    {"0-3 beside twelve running", {4, 15, 0, 12}, 2, 3},
    {"0-3 beside thirty running: at most half count", {4, 15, 0, 30}, 2, 2},
    {"0-7 of fifteen beside ten running", {8, 15, 0, 10}, 4, 5},
    {"0-7 of fifteen beside seven running", {8, 15, 0, 7}, 7, 8},
    {"the system's count of processors unknown: all count", {4, 0, 0, 11}, 2, 2},
    {"more allowed than online: all count", {16, 15, 0, 3}, 12, 13},
    {"two processors beside others", {2, 15, 0, 5}, 2, 2},
    {"two processors beside more than are left out", {2, 15, 0, 14}, 2, 1},
    {"two processors, idle", {2, 15, 0, 0}, 2, 2},
    {"one processor", {1, 15, 0, 20}, 1, 1},
    {"no processor known", {0, 0, 0, 0}, 1, 1},
    // A quota of fewer processors than the mask allows is what the run gets.
    {"quota 4 of 15, idle", {15, 15, 4, 0}, 3, 4},
    {"quota 4 of 15, three running", {15, 15, 4, 3}, 2, 2},
    {"quota 4 of 0-7, eight running", {8, 15, 4, 8}, 2, 3},
    {"quota 2 of 8, others running", {8, 8, 2, 3}, 2, 1},
    {"quota above the mask", {4, 15, 9, 0}, 3, 4},
    {"more processors than threads may be", {300, 300, 0, 0}, 256, 300},
};

TEST(thread_count, default_and_processors_from_the_processors_and_their_load)
{
    for (const load_case& figures : cases) {
        SCOPED_TRACE(figures.what);
        EXPECT_EQ(default_thread_count(figures.load), figures.threads);
        EXPECT_EQ(processors_free_for_the_run(figures.load), figures.processors);
    }
}

}  // namespace
