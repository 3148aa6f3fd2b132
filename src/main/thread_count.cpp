/*
 * Takes the thread count from its setting, or from the processors' load when that is unset or not
 * taken.
 */
#include "thread_count.h"

#include "output/texts.h"
#include "scheduling/processor_share.h"
#include "setting_value.h"

int counting_thread_count()
{
    const char* setting = setting_value("TALLYX_THREADS");
    if (!setting) return default_thread_count(platform_processor_load());
    // Any larger number counts as the most there may be.
    unsigned long long count = 0;
    // A number past the range arrives as max_counting_threads + 1 and is capped; zero parses, but
    // gets the warning and the default.
    if (setting_number(setting, max_counting_threads, count) && count >= 1)
        return count > static_cast<unsigned long long>(max_counting_threads) ? max_counting_threads
                                                                             : static_cast<int>(count);
    const int fallback = default_thread_count(platform_processor_load());
    warn_bad_thread_count(setting, fallback);
    return fallback;
}
