// What the report writes, in whichever format the run was asked for: one
// writer for each format, chosen once at the start, behind one table of
// procedures, so that nothing else asks which format the report is in and
// a new format is one more writer here.
#pragma once

#include <string>
#include <vector>

#include "csv_report.h"
#include "json_report.h"
#include "scanner/line_tally.h"

// A counted file, or one that could not be opened, as the report writes it.
struct written_file {
    const std::string* name;
    const line_tally* tally;
    long long default_rule_bytes = 0;        // LF bytes that the scanner's default rule copied
    const char* reason = nullptr;            // why it could not be opened, or null
    const std::string* extension = nullptr;  // the extension of the command line it was selected by
    const char* fatal_message = nullptr;     // the scanner failed on it: the run ends here
    bool row = false;                        // a verbose run: its table row
};

// A run of files laid out as the writer would write them, on any thread,
// for the writer to write later as they stand (write_laid_out_files).
struct laid_out_files {
    std::string text;
};

struct report_writer;

struct report_format_procedures {
    // The banner comes first, or only before the texts that end a run at its command line.
    bool banner_first;
    // The walk is to begin: the extension line, or the document's head.
    void (*begin)(report_writer& writer, const std::string& start_label, const std::vector<std::string>& extensions);
    // A directory's table begins (with -v), or without -v, the directory whose files come next.
    void (*table_header)(report_writer& writer, const std::string& label, const std::vector<std::string>& path);
    void (*directory_path)(report_writer& writer, const std::vector<std::string>& path);
    void (*table_end)(report_writer& writer);
    void (*file)(report_writer& writer, const written_file& file);
    // A directory cannot be entered: the last entry of the run; path: its
    // names from the start directory, none for the start directory itself.
    void (*cannot_enter)(report_writer& writer, const std::string& name, const std::vector<std::string>& path);
    // A directory cannot be entered, and the walk goes on past it.
    void (*not_entered)(report_writer& writer, const std::string& label, const std::vector<std::string>& path,
                        const char* reason);
    // A completed run: the summary, or the totals and those of each extension.
    void (*end)(report_writer& writer, const run_totals& totals, const std::vector<std::string>& extensions,
                const std::vector<run_totals>& by_extension);
    // A run that ends early with a message: what standard output gets of it first.
    void (*last_words)(report_writer& writer, const char* message);
    // A writer of its own for laying out files away from the report's: as
    // the report's stands after a table header or directory path for path.
    void (*begin_files)(report_writer& writer, const std::vector<std::string>& path);
    // Files laid out by a writer of begin_files, written where they stand in the report.
    void (*laid_out)(report_writer& writer, const laid_out_files& files);
    // Whether files are written with their directory's path (begin_files needs it).
    bool files_need_path;
};

struct report_writer {
    const report_format_procedures* format = nullptr;
    bool verbose = false;
    bool closed = false;  // the document is closed: nothing more is written into it
    json_report json;     // the JSON writer's document
    csv_report csv;       // the CSV writer's rows
    // What the run leaves out, for the JSON report's head: the ignore rules
    // ("git" or "none") and the exclusions, each as given.
    std::string ignore_rules = "none";
    std::vector<std::string> exclusions;
    std::string shown;  // a name as it is shown, laid out here
};

enum class report_format { text, json, csv };

// The writer of a format, for a run with or without -v.
report_writer make_report_writer(report_format format, bool verbose);

// Lays out files of one directory (path: its names from the start
// directory) into laid as writer would write them next after the
// directory's table header or path, on any thread: none of them may end
// the run (a fatal message). Reads only what does not change during the
// run of writer: its format and whether it is verbose.
void lay_out_files(const report_writer& writer, const std::vector<std::string>& path, const written_file* files,
                   std::size_t count, laid_out_files& laid);

// Writes files that lay_out_files laid out, in their place in the report.
void write_laid_out_files(report_writer& writer, const laid_out_files& laid);
