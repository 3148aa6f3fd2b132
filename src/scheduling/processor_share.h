// How much of the machine a run takes: from the processors the process may
// run on, its quota and what other processes keep busy, the processors the
// run may use (which decide how its threads wait) and the default number
// of counting threads. Plain functions of the figures the platform gives.
#pragma once

#include "platform/platform.h"

// Beyond this, more threads only cost memory (a stack, a read buffer and a
// ring's blocks each) and descriptors.
inline constexpr int max_counting_threads = 256;

// From the processors and their load: the processors the run may use,
// those the process may run on (within the quota) but for those that other
// processes keep busy, at most half of them; and the default thread count,
// those less the walk's, at least two, but one and two processors get as
// many. Busy are the running threads of other processes beyond one for each
// online processor the affinity mask leaves out.
int processors_free_for_the_run(const processor_load& load);
int default_thread_count(const processor_load& load);
