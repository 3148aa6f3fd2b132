/*
 * Builds the text report a test expects and reads a printed one back into rows. The building half
 * formats each part from tallies: a file's row, a directory's table around rows already joined,
 * and the closing summary. A comparison of two whole reports then shows an excerpt around the
 * first difference. The reading half goes line by line and remembers the last directory heading,
 * since file rows carry only the name and get their path from it.
 */
#include "expected_report.h"

#include <cstdio>
#include <regex>
#include <sstream>

std::string expected_row(const line_tally& tally, const std::string& name)
{
    // The two comment counts are joined first, so that a pair such as 3/12 is right-aligned in ten
    // columns as one cell. The name is appended outside the buffer, so its length can't truncate
    // the row.
    char comments[64], row[256];
    std::snprintf(comments, sizeof comments, "%lld/%lld", static_cast<long long>(tally.cpp_comment),
                  static_cast<long long>(tally.c_comment));
    std::snprintf(row, sizeof row, "   %5lld  %5lld      %5lld  %10s  %5lld  %5lld  ",
                  static_cast<long long>(tally.total), static_cast<long long>(tally.code),
                  static_cast<long long>(tally.commented), comments, static_cast<long long>(tally.empty),
                  static_cast<long long>(tally.brace));
    return row + name + "\n";
}

std::string expected_table(const std::string& label, const std::string& rows)
{
    return "Directory: " + label +
           "\n\n"
           "   Lines   Code  Commented     (C++/C)  Empty  Brace\n"
           "  ------ ------ ---------- ----------- ------ ------\n" +
           rows + "\n";
}

namespace {

// The format may use up to three %lld; arguments it doesn't use are ignored.
std::string line(const char* format, long long a, long long b = 0, long long c = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// Callers check that b is not zero; 7 and 2 give 3.50.
std::string ratio_line(const char* format, long long a, long long b)
{
    char text[128];
    std::snprintf(text, sizeof text, format, static_cast<double>(a) / static_cast<double>(b));
    return text;
}

}  // namespace

std::string expected_summary(const run_totals& totals)
{
    const line_tally& lines = totals.lines;
    std::string text = line("\nProcessed %lld files in %lld directories\n", totals.files, totals.directories);
    if (lines.total != 0) {
        text += "\n";
        text += line("Total lines            : %lld\n", lines.total);
        text += line("Code lines             : %lld\n", lines.code);
        text += line("Commented lines        : %lld (C++: %lld; C: %lld)\n", lines.commented, lines.cpp_comment,
                     lines.c_comment);
        text += line("Empty Lines            : %lld\n", lines.empty);
        text += line("Brace Lines            : %lld\n", lines.brace);
    }
    if (lines.commented != 0) text += ratio_line("Code/comments ratio    : %.2f\n", lines.code, lines.commented);
    if (totals.files != 0) {
        text += ratio_line("Source lines per file  : %.2f\n", lines.total, totals.files);
        text += ratio_line("Code lines per file    : %.2f\n", lines.code, totals.files);
        text += ratio_line("Comment lines per file : %.2f\n", lines.commented, totals.files);
    }
    return text + "\n";
}

std::string expected_summary(line_count files, line_count directories)
{
    run_totals totals;
    totals.files = files;
    totals.directories = directories;
    return expected_summary(totals);
}

testing::AssertionResult same_report(const std::string& expected, const std::string& actual)
{
    if (expected == actual) return testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    // With a difference at byte 200 the excerpt covers bytes 120 to 279. The start never passes
    // the end of either string, so substr can't throw even when one report is a prefix of the
    // other.
    const std::size_t from = at < 80 ? 0 : at - 80;
    return testing::AssertionFailure() << "the reports part at byte " << at << ", expected ..."
                                       << testing::PrintToString(expected.substr(from, 160)) << "\nbut got ..."
                                       << testing::PrintToString(actual.substr(from, 160));
}

std::vector<report_row> rows_of_verbose_report(const std::string& report,
                                               const std::vector<std::string>& names_with_line_ends)
{
    // Exactly two spaces end the last count, so further leading spaces belong to the name.
    static const std::regex counted(R"(^ +(\d+) +(\d+) +(\d+) +(\d+)/(\d+) +(\d+) +(\d+)  (.*)$)");
    static const std::regex not_opened(R"(^Cannot open file (.*) \((.*)\)$)");
    std::vector<report_row> rows;
    std::string directory;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (line.rfind("Directory: ", 0) == 0) {
            directory = line.substr(11);
            // Paths are joined without a separator: a heading other than "." has to end in its own
            // slash.
            if (directory == ".") directory.clear();
            for (char& c : directory)
                if (c == '\\') c = '/';
        } else if (std::regex_match(line, match, counted)) {
            std::string name = match[8].str();
            // For "new\nline.c" the row ends at "new", and the next line is taken as the rest.
            // That line goes into its own string because match still points into line.
            for (const std::string& whole : names_with_line_ends)
                if (whole.size() > name.size() && whole.compare(0, name.size() + 1, name + "\n") == 0) {
                    std::string rest;
                    std::getline(lines, rest);
                    name += "\n" + rest;
                }
            rows.push_back(
                {directory + name, {match[1], match[2], match[3], match[4], match[5], match[6], match[7]}, ""});
        } else if (std::regex_match(line, match, not_opened)) {
            // Empty counts mark a file that could not be opened.
            rows.push_back({directory + match[1].str(), {}, match[2]});
        }
    }
    return rows;
}
