/*
 * Prints the closing figures of a run from its totals. The file and directory counts are printed
 * in every case; the other blocks depend on a nonzero count, so a run that found nothing gets one
 * line between empty lines. The averages divide by the number of files.
 */
#include "run_summary.h"

#include <cstdio>

namespace {

// Converting before dividing keeps the fraction: 3 and 2 give 1.50. b must not be zero, which the
// callers test first.
double ratio(line_count a, line_count b) { return static_cast<double>(a) / static_cast<double>(b); }

}  // namespace

void print_run_summary(const run_totals& totals)
{
    const line_tally& lines = totals.lines;
    std::printf("\n");
    std::printf("Processed %lld files in %lld directories\n", static_cast<long long>(totals.files),
                static_cast<long long>(totals.directories));
    if (lines.total != 0) {
        std::printf("\n");
        std::printf("Total lines            : %lld\n", static_cast<long long>(lines.total));
        std::printf("Code lines             : %lld\n", static_cast<long long>(lines.code));
        std::printf("Commented lines        : %lld (C++: %lld; C: %lld)\n", static_cast<long long>(lines.commented),
                    static_cast<long long>(lines.cpp_comment), static_cast<long long>(lines.c_comment));
        std::printf("Empty Lines            : %lld\n", static_cast<long long>(lines.empty));
        std::printf("Brace Lines            : %lld\n", static_cast<long long>(lines.brace));
    }
    if (lines.commented != 0) std::printf("Code/comments ratio    : %.2f\n", ratio(lines.code, lines.commented));
    // Files that are all empty still get here, and then show averages of 0.00.
    if (totals.files != 0) {
        std::printf("Source lines per file  : %.2f\n", ratio(lines.total, totals.files));
        std::printf("Code lines per file    : %.2f\n", ratio(lines.code, totals.files));
        std::printf("Comment lines per file : %.2f\n", ratio(lines.commented, totals.files));
    }
    std::printf("\n");
}
