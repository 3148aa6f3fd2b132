// Choosing a directory's files by extension and handing each chosen one to
// the report to be counted; and taking up the directory the walk is in, from
// holding it to handing it back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/report.h"
#include "run_records.h"

// The text after the last dot of a name, or false when the name has no dot.
bool extension_of(const std::string& name, std::string& extension);

// Counts, in set order, every file of a held directory whose extension is in
// the extension set; in verbose mode under a table headed by the label (and,
// for the JSON report, the directory's path from the start directory). The
// names of the files counted are moved into the report.
void process_files(const std::string& label, const std::vector<std::string>& path, const platform_directory* directory,
                   name_set& files, const run_options& options, const extension_set& extensions, report_queue& report);

// The directory the walk is in, named by its path components and its place
// from the start directory (both empty for that one; see listing_node):
// holds it, lists it (or takes the lists of its node listed ahead, ahead,
// which the walk has come to, and the directory it kept held), counts its chosen files
// under the label and hands it back to the report. Its subdirectories go to
// the set (empty when it cannot be held or listed), with their nodes, when
// there are any, in below.
void process_directory(const std::string& label, const std::vector<std::string>& path_components,
                       const std::vector<std::uint32_t>& place, listing_node* ahead, name_set& subdirectories,
                       listing_nodes& below, const run_options& options, const extension_set& extensions,
                       report_queue& report);
