// How many threads count files: the TALLYX_THREADS environment variable, or
// else one for each hardware thread.
#pragma once

// The number of counting threads; a TALLYX_THREADS that is not a positive
// number gets a line on standard error, and the default.
int counting_thread_count();
