// Choosing a directory's files by extension and handing each chosen one to
// the report to be counted.
#pragma once

#include <string>
#include <vector>

#include "walk_context.h"

// Counts, in set order, every file of a held directory whose extension is in
// the extension set (all of them where the files are chosen already, by
// whoever listed them); in verbose mode under a table headed by the label
// (and, for the JSON report, the directory's path from the start directory).
// The names of the files counted are moved into the report.
void process_files(const walk_context& walk, const std::string& label, const std::vector<std::string>& path,
                   const platform_directory* directory, name_set& files, bool chosen = false);
