// How many threads are to count files: the TALLYX_THREADS environment
// variable, or else one for each processor the process may run on (its
// affinity mask, within a CPU quota of its control group), less the walk's
// and those other processes keep busy (at most half of them), and at least
// two; one and two processors get as many threads. The report starts fewer
// where a limit on memory or on descriptors leaves too little for them.
#pragma once

// The number of counting threads; a TALLYX_THREADS that is not a positive
// number in decimal digits (an empty one included) gets a line on standard
// error, and the default. One above 256 counts as 256.
int counting_thread_count();
