// The run summary: counts of files and directories, the line totals and the ratios.
#pragma once

#include "scanner/line_tally.h"

void print_run_summary(const run_totals& totals);
