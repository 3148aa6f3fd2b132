// How a thread of the run waits for another: spinning a little first (a
// thread that comes back soon finds it awake), giving its processor away a
// little first (the thread it waits for may need that very processor), or
// asleep at once. Decided from the run's processors and threads and from
// what the others are doing, in one place for every wait of the run.
#pragma once

enum class wait_way {
    spin,   // spin a little, then sleep
    yield,  // give the processor away a little, then sleep, or do without
    sleep,  // sleep at once
};

// Who waits, and what for.
enum class waiter {
    caller_for_job,      // the walk, for a job a worker counts
    caller_for_listing,  // the walk, for a directory a worker lists ahead
    idle_worker,         // a worker with nothing to do
};

struct wait_situation {
    int processors = 1;        // that the run may use
    int threads = 1;           // counting threads of the run, the walk's beside them
    int spinning_workers = 0;  // idle workers spinning, this one among them if it is a worker
};

// Waits may spin at all only with a processor for every thread of the run,
// the walk's among them.
inline bool waits_may_spin(int processors, int threads) { return processors >= threads + 1; }

wait_way choose_wait(waiter who, const wait_situation& now);
