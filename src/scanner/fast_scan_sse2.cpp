// The fast path on SSE2, compiled with -msse2 on x86.
#include "block_classes.h"
#include "width_scanners.h"

#if defined(TALLYX_X86_WIDTHS)
#include "window_scan.h"

void scan_fast_sse2(scan_state& scan, const unsigned char*& position, const unsigned char* end, scan_batch& batch)
{
    scan_windows<sse2_block, true>(scan, position, end, batch);
}
#endif
