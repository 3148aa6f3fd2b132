#include "thread_count.h"

#include "output/texts.h"
#include "platform/platform.h"
#include "setting_value.h"

namespace {

// Beyond this, more threads only cost memory (a stack, a read buffer and a
// ring's blocks each) and descriptors.
constexpr int max_threads = 256;

// One for each processor the process may run on, but for the one the walk
// runs on and those that other processes keep busy now (at most half of
// them, so that a passing burst does not take them all): a counting thread
// that waits for a processor holds up the files behind it, and the walk that
// waits holds up the whole run.
int default_thread_count()
{
    const int processors = platform_available_processors();
    if (processors <= 2) return processors;
    int busy = platform_threads_running_elsewhere();
    busy = busy < 0 ? 0 : busy > processors / 2 ? processors / 2 : busy;
    const int count = processors - 1 - busy;
    return count > max_threads ? max_threads : count < 2 ? 2 : count;
}

}  // namespace

int counting_thread_count()
{
    const char* setting = setting_value("TALLYX_THREADS");
    if (!setting) return default_thread_count();
    // Any larger number counts as the most there may be.
    unsigned long long count = 0;
    if (setting_number(setting, max_threads, count) && count >= 1)
        return count > static_cast<unsigned long long>(max_threads) ? max_threads : static_cast<int>(count);
    const int fallback = default_thread_count();
    warn_bad_thread_count(setting, fallback);
    return fallback;
}
