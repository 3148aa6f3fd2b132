// The fast path on the compiler's portable 16-byte vectors (NEON on ARM).
#include "width_scanners.h"
#include "window_scan.h"

void scan_fast_portable(scan_state& scan, const unsigned char*& position, const unsigned char* end, scan_batch& batch)
{
    scan_windows<portable_block, true>(scan, position, end, batch);
}
