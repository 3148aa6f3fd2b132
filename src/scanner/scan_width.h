// The vector width of the fast path's block masks: chosen once, from what the
// processor has, or forced (tests, fuzzing, benchmarks) to any width that the
// processor can run.
#pragma once

#include <vector>

enum class scan_width { portable, sse2, avx2 };

// The widest form this processor runs, found on first use.
scan_width best_scan_width();

bool scan_width_runs_here(scan_width width);

// Every width this processor runs, narrowest first.
std::vector<scan_width> scan_widths_here();

const char* scan_width_name(scan_width width);
