// The fast path compiled once for each vector width, each in a file of its
// own with that width's instruction set (window_scan.h instantiated), in the
// counting form and the token form.
#pragma once

#include "scan_engine.h"

void scan_fast_portable(scan_state& scan, const unsigned char*& position, const unsigned char* end, scan_batch& batch);
void scan_fast_sse2(scan_state& scan, const unsigned char*& position, const unsigned char* end, scan_batch& batch);
void scan_fast_avx2(scan_state& scan, const unsigned char*& position, const unsigned char* end, scan_batch& batch);
void scan_tokens_portable(scan_state& scan, const unsigned char*& position, const unsigned char* end,
                          scan_batch& batch);
void scan_tokens_sse2(scan_state& scan, const unsigned char*& position, const unsigned char* end, scan_batch& batch);
void scan_tokens_avx2(scan_state& scan, const unsigned char*& position, const unsigned char* end, scan_batch& batch);
