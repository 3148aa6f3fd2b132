// The parts of the text report that the whole-program tests expect, built
// from counts as the report's own rules give them, and the comparison of two
// reports that says where they part.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/line_tally.h"

// One row of a verbose table: the counts, then the name.
std::string expected_row(const line_tally& tally, const std::string& name);

// A directory's verbose table: its "Directory:" line, the header, the rows
// and the empty line after them.
std::string expected_table(const std::string& label, const std::string& rows);

// The run summary: files and directories, the totals where there are lines,
// the ratio where there are comments, the averages where there are files.
std::string expected_summary(const run_totals& totals);

// A run of `files` files that hold no line, in `directories` directories.
std::string expected_summary(line_count files, line_count directories = 1);

// A file's row of a verbose text report, read back: its path from the start
// directory ('/' between names), and its seven counts as the row gives them
// (lines, code, commented, C++, C, empty, brace), or the reason it could not
// be opened ("Cannot open file"). A name that holds a line end runs on into
// the next line of the report: those in names_with_line_ends are read whole.
struct report_row {
    std::string path;
    std::vector<std::string> counts;  // empty for a file that could not be opened
    std::string reason;
};
std::vector<report_row> rows_of_verbose_report(const std::string& report,
                                               const std::vector<std::string>& names_with_line_ends = {});

// Whether two reports are the same; where they are not, where they part,
// with a little of each from there: whole reports are too long to read.
testing::AssertionResult same_report(const std::string& expected, const std::string& actual);
