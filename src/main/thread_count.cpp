#include "thread_count.h"

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace {

// Beyond this, more threads only cost memory (a read buffer each) and descriptors.
constexpr long max_threads = 256;

// One for each processor the process may run on.
int default_thread_count()
{
    const int processors = platform_available_processors();
    return processors > max_threads ? static_cast<int>(max_threads) : processors;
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
    std::fprintf(stderr, "tallyx: TALLYX_THREADS=%s is not a positive number; using %d threads\n", setting, fallback);
    return fallback;
}
