#include "scan_width.h"

#include "block_classes.h"

bool scan_width_runs_here(scan_width width)
{
#if defined(TALLYX_X86_WIDTHS)
    __builtin_cpu_init();
#endif
    switch (width) {
    case scan_width::portable: return true;
#if defined(TALLYX_X86_WIDTHS)
    case scan_width::sse2: return __builtin_cpu_supports("sse2");
    // The AVX2 form is also compiled for the bit instructions that every
    // processor with AVX2 has had.
    case scan_width::avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
               __builtin_cpu_supports("popcnt");
#else
    case scan_width::sse2:
    case scan_width::avx2: return false;
#endif
    }
    return false;
}

scan_width best_scan_width()
{
    static const scan_width best = [] {
#if defined(TALLYX_X86_WIDTHS)
        __builtin_cpu_init();  // this may run before the constructors that set up the feature flags
#endif
        for (scan_width width : {scan_width::avx2, scan_width::sse2})
            if (scan_width_runs_here(width)) return width;
        return scan_width::portable;
    }();
    return best;
}

std::vector<scan_width> scan_widths_here()
{
    std::vector<scan_width> widths;
    for (scan_width width : {scan_width::portable, scan_width::sse2, scan_width::avx2})
        if (scan_width_runs_here(width)) widths.push_back(width);
    return widths;
}

const char* scan_width_name(scan_width width)
{
    switch (width) {
    case scan_width::portable: return "portable";
    case scan_width::sse2: return "sse2";
    case scan_width::avx2: return "avx2";
    }
    return "?";
}
