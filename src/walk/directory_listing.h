// Holding the directory the walk is in open, and listing it into its files
// and its subdirectories.
#pragma once

#include "report/report.h"
#include "run_options.h"

// Holds the directory the walk is in, that a node listed ahead has listed,
// open for its files, once the report has room for another held directory:
// the one the node kept held, where there is one, else opened here; nullptr
// when it cannot be opened (the directory then counts as empty). Out of
// descriptors, it is tried exactly once more after the whole report is
// written, and after that, or when the report holds no directories, it is
// the walk's position.
platform_directory* hold_walk_directory(report_queue& report, listing_node* listed);

// Holds the directory the walk is in and lists it into both sets, each in
// byte order (special files and links to directories go into neither); the
// directory held, or nullptr with both sets empty when it cannot be listed.
// A try is the directory's open, its listing's open and the reading of its
// entries; a try that fails at any of them, for any reason, is followed by
// exactly one more, after the whole report is written where the first
// failed for want of descriptors or of memory. A lister's failed try
// (failed_ahead) is the first, so that the outcome is the same at every
// thread count. A directory whose second try fails counts as empty; where
// memory was short both times, the run ends (std::bad_alloc).
platform_directory* hold_and_list(report_queue& report, const listing_node* ahead, name_set& files,
                                  name_set& subdirectories);

// Hands a held directory back to the report, which closes it once its files
// are written.
void release_directory(report_queue& report, platform_directory* directory);
