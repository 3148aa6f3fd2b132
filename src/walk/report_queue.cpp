/*
 * Keeps output in walk order although files may finish counting in another: entries join the back
 * of a queue and only the front is written, once its count is done. Each addition then writes what
 * is ready and, at the limits, waits for the oldest. Printing and totals stay on the calling
 * thread, while workers fill in only an entry's count. start_report must come first and
 * finish_report last.
 */
#include "report_queue.h"

#include <cstdio>
#include <cstdlib>

#include "directory_table.h"
#include "line_counting.h"
#include "platform/platform.h"

namespace {

// How many files may be open and in flight for each counting thread, and how
// many entries may wait in all, however slow the oldest file is to count.
constexpr std::size_t files_in_flight_per_thread = 8;
constexpr std::size_t max_waiting_entries = 4096;

bool is_ready(const report_entry& entry)
{
    // The acquire load makes the worker's results visible before write_entry reads them.
    return entry.kind != report_kind::file || entry.count.done.load(std::memory_order_acquire);
}

// Ends the run at a scanner failure: what came before it is written, then the message.
[[noreturn]] void end_at_scanner_failure(const char* message)
{
    // _Exit does not flush the standard streams, so buffered output would be lost without this.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    platform_restore_output();
    std::_Exit(2);  // workers may still be counting files that come later
}

void write_entry(report_queue& report, const report_entry& entry)
{
    run_totals& totals = report.totals;
    switch (entry.kind) {
    case report_kind::table_header: print_table_header(entry.name); break;
    case report_kind::table_end: std::printf("\n"); break;
    case report_kind::file:
        for (long long i = 0; i < entry.count.default_rule_bytes; ++i) std::putchar('\n');
        // Does not return, so a failed file gets no row and enters no total.
        if (entry.count.fatal_message) end_at_scanner_failure(entry.count.fatal_message);
        if (report.verbose) print_table_row(entry.count.tally, entry.name);
        totals.files += 1;
        add_tally(totals.lines, entry.count.tally);
        break;
    case report_kind::cannot_open:
        std::printf("Cannot open file %s (%s)\n", entry.name.c_str(), platform_error_text(entry.error));
        totals.files += 1;
        break;
    case report_kind::directory: totals.directories += 1; break;
    case report_kind::cannot_enter: std::printf("Can't change directory to %s\n", entry.name.c_str()); break;
    }
}

void write_oldest(report_queue& report)
{
    report_entry& oldest = report.entries.front();
    if (oldest.kind == report_kind::file) {
        wait_for(report.pool, oldest.count);
        // Lowered when the file is written, not when its count is done: finished files queued
        // behind a slow one still fill the limit.
        report.files_in_flight -= 1;
    }
    write_entry(report, oldest);
    report.entries.pop_front();
}

// Writes what is ready, then waits while too much is in flight.
void write_ready(report_queue& report)
{
    while (!report.entries.empty() && is_ready(report.entries.front())) write_oldest(report);
    // With 4 threads the limit is 32, also the ring's size; stopping at 31 leaves a slot for the
    // next file handed over.
    while (report.files_in_flight >= report.max_files_in_flight || report.entries.size() > max_waiting_entries)
        write_oldest(report);
}

}  // namespace

void start_report(report_queue& report, bool verbose, int counting_threads)
{
    report.verbose = verbose;
    report.max_files_in_flight = files_in_flight_per_thread * static_cast<std::size_t>(counting_threads);
    start_pool(report.pool, counting_threads, report.max_files_in_flight);
}

void report_event(report_queue& report, report_kind kind, const std::string& name, int error)
{
    report_entry& entry = report.entries.emplace_back();
    entry.kind = kind;
    entry.name = name;
    entry.error = error;
    write_ready(report);
}

void report_file(report_queue& report, const std::string& name, platform_file file)
{
    report_entry& entry = report.entries.emplace_back();
    entry.kind = report_kind::file;
    entry.name = name;
    entry.count.file = file;
    report.files_in_flight += 1;
    hand_over(report.pool, entry.count);
    // This may write and remove the entry just added, so it must not be used afterwards.
    write_ready(report);
}

bool made_room_to_open(report_queue& report, int error)
{
    // With no file in flight, writing entries would close none, and a retry would gain nothing.
    if (!platform_out_of_descriptors(error) || report.files_in_flight == 0) return false;
    for (;;) {
        // Read first, because write_oldest removes the entry. The loop ends because a file in
        // flight still has its entry queued.
        const bool file = report.entries.front().kind == report_kind::file;
        write_oldest(report);
        if (file) return true;
    }
}

void finish_report(report_queue& report)
{
    while (!report.entries.empty()) write_oldest(report);
    // Only now is every file done, as stop_pool requires.
    stop_pool(report.pool);
}
