// The report in walk order. The walk adds what it finds (table headers and
// ends, selected files to count, directories taken up and done with, a
// directory that cannot be entered); the report writes each entry as soon as
// every entry before it is written and its own count is done, so that the
// output is the same for any number of counting threads. It also keeps the
// run's totals, added as the entries are written.
//
// It keeps the run's bounds: how many files may wait to be written (a file
// not yet opened is only a name and holds no descriptor), how many held
// directories may stay open for them, and how many entries may wait in all.
// The walk waits here, writing the oldest entries, whenever one is reached.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "extension_lookup.h"
#include "output/report_writer.h"
#include "platform/platform.h"
#include "scanner/line_tally.h"
#include "scheduling/counting_pool.h"

enum class report_kind {
    start,           // name: the start directory's label; the JSON report's head
    table_header,    // name: the directory's label; path: its names from the start directory
    directory_path,  // without -v, in the JSON report: path of the directory whose files come next
    table_end,       // the blank line after a table
    files,           // part: a run of a directory's selected files, and their counts
    directory,       // a directory below the start directory, taken up
    directory_done,  // directory: closed once every file before it is written
    cannot_enter,    // name: the directory; path: its names from the start directory; the run ends
    not_entered,     // name: the directory's label; path: its names; error: why; the walk goes on
};

// Closes a held directory that its owner lets go of.
struct directory_closer {
    void operator()(platform_directory* directory) const { platform_close_directory(directory); }
};
using held_directory = std::unique_ptr<platform_directory, directory_closer>;

struct report_entry {
    report_kind kind;
    std::string name;
    std::vector<std::string> path;
    bool row = false;
    int error = 0;             // not_entered: why it could not be entered
    held_directory directory;  // closed when written, or with the entry on any other way out
    std::unique_ptr<file_part> part;
};

struct report_queue {
    // Not yet written, oldest first. The pool holds pointers to the parts of
    // these entries. Declared before the pool, so that on every way out the
    // pool's workers are stopped before the parts they write into are freed.
    std::deque<report_entry> entries;
    std::size_t files_waiting = 0;  // files of the parts among them
    // Parts written, kept to be used again: a part of one file cost the
    // report's thread as many allocations as it holds, and their frees.
    std::vector<std::unique_ptr<file_part>> spare_parts;
    std::size_t max_files_waiting = 1;
    std::size_t directories_held = 0;  // directory_done entries among them
    std::size_t max_directories_held = 1;
    std::size_t max_entries = 1;
    // Whether there are descriptors to hold directories at all; without, the
    // walk's position reaches each directory, and its files are counted
    // while the walk is there.
    bool hold_directories = true;
    run_totals totals;
    long long directories_not_entered = 0;                                  // of the entries written
    long long bytes_read = 0;                                               // of the files written
    report_writer writer = make_report_writer(report_format::text, false);  // the text report unless told otherwise
    std::vector<std::string> extensions;       // of the command line, in the order the report gives them
    std::vector<run_totals> extension_totals;  // one for each of extensions
    extension_lookup lookup;                   // of extensions, for finding a name's
    // The path of the directory whose files come next, for parts whose
    // format writes it with them (JSON without -v, CSV); else empty.
    std::shared_ptr<const std::vector<std::string>> files_path;
    counting_pool pool;  // last: destroyed first
};

// A report with counting_threads counting files on the read path, its
// bounds sized to them and to the descriptors the process has left.
void start_report(report_queue& report, int counting_threads, read_choice reads = {});

// Writes the report with this writer, in its format, from its first entry
// on; a fatal end gives the writer its message first.
void write_report_with(report_queue& report, report_writer writer, std::vector<std::string> extensions);

// The end of a completed run, everything before it written: the summary, or
// the totals and those of each extension.
void write_report_end(report_queue& report);

// Adds an entry with no file to count.
void report_event(report_queue& report, report_kind kind, const std::string& name = {});

// Adds a directory that cannot be entered, by its name and its path from the
// start directory (its names, its own last; none for the start directory):
// the run ends there.
void report_cannot_enter(report_queue& report, const std::string& name, const std::vector<std::string>& path);

// Adds a directory that cannot be entered, by its label and path, and the
// error why, for a walk that goes on past it.
void report_not_entered(report_queue& report, const std::string& label, const std::vector<std::string>& path,
                        int error);

// Without -v: the files that come next are of the directory at this path
// (its names from the start directory), for the JSON report's files that
// cannot be opened.
void report_directory_path(report_queue& report, const std::vector<std::string>& path);

// Adds the header of a directory's table: its label, and its path from the
// start directory for the JSON report.
void report_table_header(report_queue& report, const std::string& label, const std::vector<std::string>& path);

// Adds the selected files of a held directory, in their order, to be
// counted on the counting threads in parts that spread them over the
// threads; the report takes the names over. Files of the walk's position
// are counted here and now, once everything before them is written.
void report_files(report_queue& report, const platform_directory* directory, std::vector<std::string>& names,
                  bool rows);

// Adds the end of a held directory's files: it is closed once they are written.
void report_directory_done(report_queue& report, platform_directory* directory);

// Listing ahead of the walk, by the report's counting threads (see
// counting_pool.h): from the directory the walk is in, the start directory,
// leaving out what the run's ignore rules do (ignore outlives the report);
// whether to make nodes for subdirectories; handing them over; coming to
// one; and taking the directory it kept held, or nullptr.
void start_listing_ahead(report_queue& report, const ignore_setup& ignore);
bool lists_ahead(const report_queue& report);
void hand_over_listings(report_queue& report, const listing_nodes& nodes);
bool come_to_listing(report_queue& report, listing_node& node);
platform_directory* take_listed_directory(report_queue& report, listing_node& node);

// Writes the oldest entries until another directory may be held open.
void make_room_for_directory(report_queue& report);

// Writes every entry, waiting for each file's count: afterwards the run holds
// no descriptor but the ones the walk has open itself.
void write_everything(report_queue& report);

// Memory ran short: writes every entry (which frees them and closes the
// held directories) and goes on with no thread but the caller's, so that
// what a one-thread run fits in, this run fits in from now on.
void make_room_in_memory(report_queue& report);

// An open of the walk's (a directory to hold, a listing) failed with error:
// out of descriptors or of memory, makes room for it, by writing every entry
// (which closes every directory it held and frees every entry) and, out of
// memory, ending the threads too, and says that it is worth trying once more.
bool make_room_to_try_again(report_queue& report, int error);

// Opens with open(error), and once more after making room where that is
// worth it; nullptr when both failed for a reason other than memory, error
// then the last reason. Memory that is still short ends the run (bad_alloc).
template <class opening>
auto open_with_one_more_try(report_queue& report, opening open, int& error)
{
    auto opened = open(error);
    if (!opened && make_room_to_try_again(report, error)) {
        opened = open(error);
        if (!opened && platform_out_of_memory(error)) throw std::bad_alloc();
    }
    return opened;
}

// Writes every entry left, then stops the counting threads.
void finish_report(report_queue& report);

// Writes every entry left, for the process to end next: the counting
// threads are left idle, every job done, and the process's end takes them
// and their rings at once, which is far cheaper than joining them one by one.
void finish_report_for_exit(report_queue& report);

// The last words of a run that memory ran short for outside the scanner's
// buffer: the walk's lists of names, the report's entries and the like.
inline constexpr const char* report_out_of_memory = "tallyx: out of memory for the names of the tree and the report";

// Ends the run when memory ran out outside the scanner: every entry written
// that can be, then report_out_of_memory, status 2.
[[noreturn]] void end_out_of_memory(report_queue& report);
