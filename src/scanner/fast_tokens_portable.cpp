// The fast path's token form on the compiler's portable 16-byte vectors (NEON
// on ARM). A file of its own, apart from the counting form: compiled into one
// file, the two took 4 % more time on the escape-dense literals (AVX2, one
// core), though that path is the same in both.
#include "width_scanners.h"
#include "window_scan.h"

void scan_tokens_portable(scan_state& scan, const unsigned char*& position, const unsigned char* end, scan_batch& batch)
{
    scan_windows<portable_block, false>(scan, position, end, batch);
}
