#include "processor_share.h"

#include <algorithm>

namespace {

int allowed_processors(const processor_load& load)
{
    const int allowed = load.allowed < 1 ? 1 : load.allowed;
    return load.quota > 0 && load.quota < allowed ? load.quota : allowed;
}

// Threads of other processes that keep the process's own processors busy:
// those beyond one for each processor its mask leaves out. A thread that
// waits for a processor goes to an idle one it may run on, so the others
// take those first, and the mask's processors only when there are more of
// them (or none left out: then all of them count).
int busy_processors(const processor_load& load)
{
    const int left_out = load.online > load.allowed ? load.online - load.allowed : 0;
    return load.running_elsewhere > left_out ? load.running_elsewhere - left_out : 0;
}

// At most half of them, so that a passing burst does not take them all.
int processors_kept_busy(const processor_load& load)
{
    return std::clamp(busy_processors(load), 0, allowed_processors(load) / 2);
}

}  // namespace

int processors_free_for_the_run(const processor_load& load)
{
    return std::max(1, allowed_processors(load) - processors_kept_busy(load));
}

// A counting thread that waits for a processor holds up the files behind
// it, and the walk that waits holds up the whole run.
int default_thread_count(const processor_load& load)
{
    const int processors = allowed_processors(load);
    if (processors <= 2) return processors;
    const int count = processors - 1 - processors_kept_busy(load);
    return std::clamp(count, 2, max_counting_threads);
}
