// Systems, and builds, without a file ring: every file is read with blocking calls.
#include <cerrno>

#include "file_ring.h"

// Opening gives a null ring, and the other calls ignore their arguments and answer at once, so
// nothing here allocates, waits or keeps state.
platform_file_ring* platform_open_file_ring(unsigned) { return nullptr; }

bool platform_close_file_ring(platform_file_ring*) { return true; }

bool platform_ring_read_file(platform_file_ring*, unsigned, const platform_directory*, const char*, void*, std::size_t)
{
    return false;
}

int platform_ring_outcomes(platform_file_ring*, ring_outcome*, int, int& error)
{
    // Cleared so that the count of 0 comes with no error number left from an earlier call.
    error = 0;
    return 0;
}

bool platform_ring_reached_link(int) { return false; }

bool platform_ring_read_more(platform_file_ring*, unsigned, void*, std::size_t, long long, bool) { return false; }

bool platform_ring_ask_file(platform_file_ring*, unsigned, bool) { return false; }

long platform_ring_read_lent(platform_file_ring*, unsigned, void*, std::size_t, long long, int& error)
{
    // Set along with the -1, so the caller finds a reason here, not a stale value.
    error = EOPNOTSUPP;
    return -1;
}

void platform_ring_end_lent(platform_file_ring*, unsigned) {}
