// The fast path's token form on AVX2, compiled as fast_scan_avx2.cpp is; apart
// from the counting form, as in fast_tokens_portable.cpp.
#include "block_classes.h"
#include "width_scanners.h"

#if defined(TALLYX_X86_WIDTHS)
#include "window_scan.h"

void scan_tokens_avx2(scan_state& scan, const unsigned char*& position, const unsigned char* end, scan_batch& batch)
{
    scan_windows<avx2_block, false>(scan, position, end, batch);
}
#endif
