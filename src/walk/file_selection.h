// Choosing a directory's files by extension and counting each chosen one.
#pragma once

#include <string>

#include "report_queue.h"
#include "run_records.h"

// The text after the last dot of a name, or false when the name has no dot.
bool extension_of(const std::string& name, std::string& extension);

// Counts, in set order, every file whose extension is in the extension set;
// in verbose mode under a table headed by the label.
void process_files(const std::string& label, const name_set& files, const extension_set& extensions,
                   report_queue& report);
