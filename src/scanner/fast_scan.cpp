// The fast path's form for a vector width: the widest that the caller asks
// for and the processor runs (scan_width.h) is chosen once for a scan.
#include "block_classes.h"
#include "scan_engine.h"
#include "width_scanners.h"

fast_scanner fast_scanner_for(scan_width width)
{
#if defined(TALLYX_X86_WIDTHS)
    if (width == scan_width::avx2) return scan_fast_avx2;
    if (width == scan_width::sse2) return scan_fast_sse2;
#endif
    (void)width;
    return scan_fast_portable;
}

fast_scanner fast_token_scanner_for(scan_width width)
{
#if defined(TALLYX_X86_WIDTHS)
    if (width == scan_width::avx2) return scan_tokens_avx2;
    if (width == scan_width::sse2) return scan_tokens_sse2;
#endif
    (void)width;
    return scan_tokens_portable;
}
