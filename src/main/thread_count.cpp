#include "thread_count.h"

#include <cstdio>
#include <cstdlib>

#include "output/texts.h"
#include "platform/platform.h"

namespace {

// Beyond this, more threads only cost memory (a read buffer each) and descriptors.
constexpr long max_threads = 256;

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
    return count > max_threads ? static_cast<int>(max_threads) : count < 2 ? 2 : count;
}

// A decimal number of at least 1, with nothing else around it; capped at max_threads.
bool parse_thread_count(const char* text, int& count)
{
    if (*text == '\0') return false;
    long value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        if (value <= max_threads) value = value * 10 + (*c - '0');
    }
    if (value < 1) return false;
    count = static_cast<int>(value > max_threads ? max_threads : value);
    return true;
}

}  // namespace

int counting_thread_count()
{
    const char* setting = std::getenv("TALLYX_THREADS");
    if (!setting) return default_thread_count();
    int count = 0;
    if (parse_thread_count(setting, count)) return count;
    const int fallback = default_thread_count();
    warn_bad_thread_count(setting, fallback);
    return fallback;
}
