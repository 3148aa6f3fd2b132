// Holding the directory the walk is in open, and listing it into its files
// and its subdirectories.
#pragma once

#include "pipeline/report.h"
#include "run_options.h"

// Holds the directory the walk is in open for its listing and its files, once the
// report has room for another held directory: the one its node listed ahead
// kept held, where there is one, else opened here; nullptr when it cannot be
// opened (the directory then counts as empty). Out of descriptors, it is
// tried exactly once more after the whole report is written, and after that,
// or when the report holds no directories, it is the walk's position.
platform_directory* hold_walk_directory(report_queue& report, listing_node* listed);

// Empties both sets and fills them from a held directory, each in byte
// order; both stay empty when it cannot be listed at all, or is none.
// Special files and links to directories go into neither set. A listing
// that fails, at its start or on the way, is tried again up to tries times
// in all (a worker's failed listing ahead is one of them, so that the
// outcome is the same at every thread count); out of descriptors, each is
// tried exactly once more after the whole report is written.
void scan_directory(const platform_directory* directory, name_set& files, name_set& subdirectories,
                    report_queue& report, int tries = 2);

// Hands a held directory back to the report, which closes it once its files
// are written.
void release_directory(report_queue& report, platform_directory* directory);
