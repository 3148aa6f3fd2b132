// The fast path on AVX2, compiled with -mavx2 and the bit instructions that
// every processor with AVX2 has had; only called where the processor has them.
#include "block_classes.h"
#include "width_scanners.h"

#if defined(TALLYX_X86_WIDTHS)
#include "window_scan.h"

void scan_fast_avx2(scan_state& scan, const unsigned char*& position, const unsigned char* end, scan_batch& batch)
{
    scan_windows<avx2_block, true>(scan, position, end, batch);
}
#endif
