// How many threads count files: the TALLYX_THREADS environment variable, or
// else one for each processor the process may run on, less the walk's and
// those other processes keep busy, and at least two; one and two processors
// get as many threads.
#pragma once

// The number of counting threads; a TALLYX_THREADS that is not a positive
// number (an empty one included) gets a line on standard error, and the
// default. One above 256 counts as 256.
int counting_thread_count();
