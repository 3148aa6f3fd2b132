// Listing the current directory into its files and its subdirectories.
#pragma once

#include "report_queue.h"
#include "run_records.h"

// Empties both sets and fills them from the current directory; false when the
// directory cannot be listed at all (both sets then stay empty). Special files
// and links to directories go into neither set. Should the process be out of
// descriptors, it waits for files in the report to be done and tries again.
bool scan_directory(name_set& files, name_set& subdirectories, report_queue& report);
