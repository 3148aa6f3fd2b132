// The report as CSV, one row for each file counted or not opened, in report
// order, in place of the text report (TALLYX_FORMAT=csv): a header row, then
// for each file its path from the start directory ('/' between names), the
// extension of the command line that selected it, the seven counts, and the
// reason it could not be opened (the counts then empty). Fields are quoted
// as RFC 4180 has it where they hold a comma, a quote or a line end; names
// are written byte for byte, UTF-8 or not. Rows end with the system's line end.
#pragma once

#include <string>
#include <vector>

#include "scanner/line_tally.h"

struct csv_report {
    std::string directory;  // the path of the directory whose files come now, with a '/' after it
    std::string row;        // the next row, laid out before it is written
};

void write_csv_head(csv_report& csv);

// The files that come next are of the directory at this path.
void set_csv_directory(csv_report& csv, const std::vector<std::string>& path);

// A counted file, or one that could not be opened (reason not null).
void write_csv_file(csv_report& csv, const std::string& name, const std::string& extension, const line_tally& tally,
                    const char* reason);
