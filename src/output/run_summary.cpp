/*
 * Prints the closing figures of a run through print_out, from totals that the caller has already
 * added up. Separate guards leave out the line counts when no lines were counted, and each ratio
 * whose divisor is zero.
 */
#include "run_summary.h"

#include <cstdio>

#include "output/report_output.h"

namespace {

// Both counts become double before the division, so 7 and 2 give 3.50, not 3. b must not be zero:
// the calls below stand behind a test of it.
double ratio(line_count a, line_count b) { return static_cast<double>(a) / static_cast<double>(b); }

}  // namespace

void print_run_summary(const run_totals& totals)
{
    const line_tally& lines = totals.lines;
    print_out("\n");
    print_out("Processed %lld files in %lld directories\n", static_cast<long long>(totals.files),
              static_cast<long long>(totals.directories));
    if (lines.total != 0) {
        print_out("\n");
        print_out("Total lines            : %lld\n", static_cast<long long>(lines.total));
        print_out("Code lines             : %lld\n", static_cast<long long>(lines.code));
        print_out("Commented lines        : %lld (C++: %lld; C: %lld)\n", static_cast<long long>(lines.commented),
                  static_cast<long long>(lines.cpp_comment), static_cast<long long>(lines.c_comment));
        print_out("Empty Lines            : %lld\n", static_cast<long long>(lines.empty));
        print_out("Brace Lines            : %lld\n", static_cast<long long>(lines.brace));
    }
    if (lines.commented != 0) print_out("Code/comments ratio    : %.2f\n", ratio(lines.code, lines.commented));
    // Files may all be empty: the three averages then print as 0.00.
    if (totals.files != 0) {
        print_out("Source lines per file  : %.2f\n", ratio(lines.total, totals.files));
        print_out("Code lines per file    : %.2f\n", ratio(lines.code, totals.files));
        print_out("Comment lines per file : %.2f\n", ratio(lines.commented, totals.files));
    }
    print_out("\n");
}
