// The report as one JSON document, written as the run goes, entry by entry,
// in place of the text report (TALLYX_FORMAT=json). Its members, in order:
// "format" (the document's own "name", "tallyx-report", and "version", 1,
// apart from the program's), "program", "version", "start_directory",
// "extensions"; with -v "directories" (each with its "label", its "path"
// from the start directory as a list of names, and its "files": each a
// "name" with its counts, or with the "error" it could not be opened for);
// without -v "not_opened" (the files that could not be opened, each with
// the "path" of its directory as the directories carry it, and its
// "error"); then "totals" and "extension_totals" (for each extension of
// the command line, its files and their counts, adding up to the totals),
// or, for a run that ended early, "error" with the message that ended it.
//
// A text from outside (a name, a label, an extension) is a JSON string when
// it is UTF-8; any other is an object {"bytes": [...]} with its bytes as
// numbers, so that it is told apart from every string and recovered exactly.
#pragma once

#include <string>
#include <vector>

#include "scanner/line_tally.h"

struct json_report {
    bool verbose = false;
    std::vector<std::string> directory_path;  // without -v: of the directory whose files come now
    bool in_directory = false;                // a directory's "files" array is open
    bool first_in_list = true;                // no element yet in the list open now
    std::string text;                         // the next piece, laid out before it is written
    std::string not_entered;                  // the elements of "not_entered", for the end
};

// A JSON value for an outside text: a string, or {"bytes": [...]}.
void append_json_text(std::string& out, const std::string& text);

// The head: program, version, start directory, extensions, and the opening
// of the list that entries go into.
void write_json_head(json_report& json, int major, int minor, int patch, const std::string& start_label,
                     const std::vector<std::string>& extensions, const std::string& ignore_rules,
                     const std::vector<std::string>& exclusions);

// A directory's table begins: its label and path.
void write_json_directory(json_report& json, const std::string& label, const std::vector<std::string>& path);

// Without -v: the files that come next are of the directory at this path.
void write_json_directory_path(json_report& json, const std::vector<std::string>& path);

// A directory's table ends.
void write_json_directory_end(json_report& json);

// A counted file, or one that could not be opened (reason not null).
void write_json_file(json_report& json, const std::string& name, const line_tally& tally, const char* reason);

// The end of a completed run: its totals, those of each extension, and the document closed.
void write_json_totals(json_report& json, const run_totals& totals, const std::vector<std::string>& extensions,
                       const std::vector<run_totals>& by_extension);

// A directory that the walk could not enter and went on past: its path and why.
void add_json_not_entered(json_report& json, const std::vector<std::string>& path, const char* reason);

// The end of a run that stops early: the message, the path of the directory
// it names where there is one, and the document closed.
void write_json_error(json_report& json, const char* message, const std::vector<std::string>* path = nullptr);
