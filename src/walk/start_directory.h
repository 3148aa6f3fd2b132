// The run's way into the tree: enter the start directory, count its files
// and, with the recursive flag, walk the directories below it.
#pragma once

#include "pipeline/report.h"
#include "run_options.h"

// False when a directory could not be entered (the report's last entry says which).
bool process_start_directory(const run_options& options, const extension_set& extensions, report_queue& report);
