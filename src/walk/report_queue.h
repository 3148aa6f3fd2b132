// The report in walk order. The walk adds what it finds (table headers and
// ends, files opened for counting, files that cannot be opened, directories
// taken up, a directory that cannot be entered); the report writes each entry
// as soon as every entry before it is written and its own count is done, so
// that the output is the same for any number of counting threads. It also
// keeps the run's totals, added as the entries are written.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "counting_pool.h"
#include "run_records.h"

enum class report_kind {
    table_header,  // name: the directory's label
    table_end,
    file,          // name: the file; count: its count, done by the pool
    cannot_open,   // name: the file; error: why
    directory,     // a directory below the start directory, taken up
    cannot_enter,  // name: the directory
};

struct report_entry {
    report_kind kind;
    std::string name;
    int error = 0;
    file_count count;
};

struct report_queue {
    bool verbose = false;
    counting_pool pool;
    std::deque<report_entry> entries;  // not yet written, oldest first
    std::size_t files_in_flight = 0;   // file entries among them
    std::size_t max_files_in_flight = 1;
    run_totals totals;
};

// A report for the run's verbose flag, with counting_threads counting files.
void start_report(report_queue& report, bool verbose, int counting_threads);

// Adds an entry with no file to count.
void report_event(report_queue& report, report_kind kind, const std::string& name = {}, int error = 0);

// Adds a file opened for counting and hands it to the counting threads.
void report_file(report_queue& report, const std::string& name, platform_file file);

// After an open that failed with error: when the process is out of
// descriptors and a file is in flight, writes the entries up to and including
// the oldest such file, once it is counted, so that its descriptor is free
// again, and returns true: the open may be tried again. False otherwise.
bool made_room_to_open(report_queue& report, int error);

// Writes every entry left, then stops the counting threads.
void finish_report(report_queue& report);
