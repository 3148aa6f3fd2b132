// The report as one JSON document, written as the run goes, entry by entry,
// in place of the text report (TALLYX_FORMAT=json). Its members, in order:
// "program", "version", "start_directory", "extensions"; with -v
// "directories" (each with its "label", its "path" from the start directory
// as a list of names, and its "files": each a "name" with its counts, or
// with the "error" it could not be opened for); without -v "not_opened" (the
// files that could not be opened, with their "error"); then "totals", or,
// for a run that ended early, "error" with the message that ended it.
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
    bool in_directory = false;  // a directory's "files" array is open
    bool first_in_list = true;  // no element yet in the list open now
    std::string text;           // the next piece, laid out before it is written
};

// A JSON value for an outside text: a string, or {"bytes": [...]}.
void append_json_text(std::string& out, const std::string& text);

// The head: program, version, start directory, extensions, and the opening
// of the list that entries go into.
void write_json_head(json_report& json, int major, int minor, int patch, const std::string& start_label,
                     const std::vector<std::string>& extensions);

// A directory's table begins: its label and path.
void write_json_directory(json_report& json, const std::string& label, const std::vector<std::string>& path);

// A directory's table ends.
void write_json_directory_end(json_report& json);

// A counted file, or one that could not be opened (reason not null).
void write_json_file(json_report& json, const std::string& name, const line_tally& tally, const char* reason);

// The end of a completed run: its totals, and the document closed.
void write_json_totals(json_report& json, const run_totals& totals);

// The end of a run that stops early: the message, and the document closed.
void write_json_error(json_report& json, const char* message);
