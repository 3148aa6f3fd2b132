#include "report.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "main/thread_count.h"
#include "output/progress_line.h"
#include "output/report_output.h"
#include "platform/exception_reserve.h"
#include "platform/platform.h"
#include "version.h"

namespace {

// How many files may wait to be written for each counting thread. They hold
// no descriptor until a worker opens them, so the window is long: a long
// file at the head of the report seldom stops the walk. An entry costs some
// 200 bytes.
constexpr std::size_t files_waiting_per_thread = 256;

// What the walk keeps for itself of the descriptors: one for a listing, one
// for a file that the walk's thread counts itself, one for the start
// directory that directories are listed ahead from.
constexpr int walk_descriptors = 3;

// What a counting thread takes of memory beside the walk's, rounded up: its
// stack (256 KiB), its block (128 KiB), on the ring path its ring with the
// first blocks of its files in flight (512 KiB) and, from its first larger
// file, the large blocks (256 KiB), and the 256 files waiting for it with
// their entries (some 64 KiB). Under a limit
// on memory, threads take no more than a quarter of it between them: at 64
// threads and a limit of 12 MB, the threads and their files in waiting left
// the walk too little for a tree that one thread counted within the limit.
constexpr unsigned long long memory_per_thread = 2ULL << 20;

// A name listed ahead, with its string and its place in a list.
constexpr unsigned long long memory_per_name_ahead = 64;

// Directories listed ahead that may stay held for the walk.
constexpr int max_directories_ahead = 256;

// A new entry at the end of the report. Should there be no memory for it,
// the run makes room as a one-thread run would have it, and the entry is
// tried once more.
report_entry& add_entry(report_queue& report)
{
    try {
        return report.entries.emplace_back();
    } catch (const std::bad_alloc&) {
        make_room_in_memory(report);
        return report.entries.emplace_back();
    }
}

// Whether a file's name ends in the extension, in any ASCII case, as the selection takes it.
bool has_extension(const std::string& name, const std::string& extension)
{
    if (name.size() <= extension.size() || name[name.size() - extension.size() - 1] != '.') return false;
    const std::size_t start = name.size() - extension.size();
    for (std::size_t i = 0; i < extension.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(name[start + i]) != lower(extension[i])) return false;
    }
    return true;
}

// The extension of the command line that a file was selected by: the
// index of the first one its name ends in, or -1.
int matched_extension(const report_queue& report, const std::string& name)
{
    for (std::size_t i = 0; i < report.extensions.size(); ++i)
        if (has_extension(name, report.extensions[i])) return static_cast<int>(i);
    return -1;
}

// What an entry writes, in the report's format; a file's extension is the
// index of the one it was selected by (matched_extension).
void write_out(report_queue& report, const report_entry& entry, int extension)
{
    report_writer& writer = report.writer;
    const report_format_procedures& format = *writer.format;
    const file_job& job = entry.job;
    switch (entry.kind) {
    case report_kind::start: format.begin(writer, entry.name, report.extensions); break;
    case report_kind::table_header: format.table_header(writer, entry.name, entry.path); break;
    case report_kind::directory_path: format.directory_path(writer, entry.path); break;
    case report_kind::table_end: format.table_end(writer); break;
    case report_kind::file: {
        written_file file{&entry.name, &job.tally, job.default_rule_bytes};
        file.reason = job.open_error ? platform_error_text(job.open_error) : nullptr;
        file.fatal_message = job.fatal_message;
        file.row = entry.row;
        if (extension >= 0) file.extension = &report.extensions[static_cast<std::size_t>(extension)];
        format.file(writer, file);
        break;
    }
    case report_kind::cannot_enter: format.cannot_enter(writer, entry.name, entry.path); break;
    case report_kind::not_entered:
        format.not_entered(writer, entry.name, entry.path, platform_error_text(entry.error));
        break;
    default: break;
    }
}

// A written file adds to the totals of its extension, as it adds to the run's.
void add_to_extension_totals(report_queue& report, const report_entry& entry, int extension)
{
    if (extension < 0) return;
    run_totals& totals = report.extension_totals[static_cast<std::size_t>(extension)];
    totals.files += 1;
    if (!entry.job.open_error) add_tally(totals.lines, entry.job.tally);
}

void write_entry(report_queue& report, report_entry& entry)
{
    run_totals& totals = report.totals;
    const file_job& job = entry.job;
    switch (entry.kind) {
    case report_kind::file:
        if (job.not_a_file) return;  // something else took the listed file's place: as if never listed
        totals.files += 1;
        break;
    case report_kind::directory: totals.directories += 1; return;
    case report_kind::not_entered: report.directories_not_entered += 1; break;
    case report_kind::directory_done:
        entry.directory.reset();
        report.directories_held -= 1;
        return;
    default: break;
    }
    // Found once a file, for its row and for its extension's totals.
    const int extension = entry.kind == report_kind::file ? matched_extension(report, entry.name) : -1;
    write_out(report, entry, extension);
    if (entry.kind == report_kind::file && !job.open_error) {
        add_tally(totals.lines, job.tally);
        report.bytes_read += job.bytes_read;
    }
    if (entry.kind == report_kind::file) add_to_extension_totals(report, entry, extension);
}

void write_oldest(report_queue& report)
{
    report_entry& oldest = report.entries.front();
    if (oldest.kind == report_kind::file) {
        file_job& job = oldest.job;
        wait_for(report.pool, job);
        // Out of descriptors: tried exactly once more, now that every entry
        // before it is written, on this thread. The outcome is the same at any
        // thread count, since the window never asks for more descriptors than
        // the process has.
        if (job.open_error && platform_out_of_descriptors(job.open_error) && !platform_is_walk_position(job.directory))
            count_here(report.pool, job);
        report.files_waiting -= 1;
    }
    write_entry(report, oldest);
    report.entries.pop_front();
    note_progress(report.totals, report.bytes_read);
}

// A file reached through the walk's position is counted while the walk is
// in its directory: once everything before it is written, which frees what
// descriptors the report held, and, out of descriptors, once more.
void count_in_place(report_queue& report, file_job& job)
{
    while (report.entries.size() > 1) write_oldest(report);
    count_here(report.pool, job);
    if (job.open_error && platform_out_of_descriptors(job.open_error)) count_here(report.pool, job);
    job.done.store(true, std::memory_order_release);
    write_oldest(report);
}

void redraw_progress(void* context)
{
    const report_queue& report = *static_cast<const report_queue*>(context);
    refresh_progress(report.totals, report.bytes_read);
}

bool is_ready(const report_entry& entry)
{
    return entry.kind != report_kind::file || entry.job.done.load(std::memory_order_acquire);
}

// The files of a window that is full are written a quarter of it at a time
// where waits sleep: waiting for the oldest file alone, the walk slept and
// was woken once for each file that it then handed over, while the
// counting threads finished the files after it one by one. Where waits spin
// first, one file at a time keeps the walk going soonest.
std::size_t window_batch(const report_queue& report)
{
    return report.pool.may_spin ? 1 : std::max<std::size_t>(1, report.max_files_waiting / 4);
}

// Waits, first, for the last file of the batch to be written next: by the
// time it is done, most before it are, and the walk wakes once for them all.
// Should the workers take none of them (held up for long), the walk counts
// them itself as it comes to them.
void wait_for_batch(report_queue& report, std::size_t files)
{
    file_job* last = nullptr;
    for (report_entry& entry : report.entries) {
        if (entry.kind != report_kind::file) continue;
        last = &entry.job;
        if (--files == 0) break;
    }
    if (last) wait_for_later(report.pool, *last);
}

// Writes what is ready, then, while too much is waiting, makes room for a batch.
void write_ready(report_queue& report)
{
    while (!report.entries.empty() && is_ready(report.entries.front())) write_oldest(report);
    if (report.files_waiting < report.max_files_waiting && report.entries.size() <= report.max_entries) return;
    const std::size_t batch = window_batch(report);
    const std::size_t keep = report.max_files_waiting > batch ? report.max_files_waiting - batch : 0;
    if (report.files_waiting > keep) wait_for_batch(report, report.files_waiting - keep);
    while (report.files_waiting > keep || report.entries.size() > report.max_entries) write_oldest(report);
}

// The processors the run may use: those the process may run on, but for
// those that other processes keep busy now, at most half of them.
int processors_for_the_run() { return processors_free_for_the_run(platform_processor_load()); }

}  // namespace

void start_report(report_queue& report, int counting_threads, read_choice reads)
{
    std::size_t threads = static_cast<std::size_t>(counting_threads < 1 ? 1 : counting_threads);
    const unsigned long long memory_limit = platform_memory_limit();
    if (memory_limit > 0)
        threads = std::max<std::size_t>(1, std::min<std::size_t>(threads, memory_limit / 4 / memory_per_thread));
    report.max_files_waiting = files_waiting_per_thread * threads;
    report.max_entries = std::max<std::size_t>(4 * report.max_files_waiting, 4096);
    // Descriptors: the walk's own, one or two for each worker (below), and
    // the rest for held directories. Should there be fewer than the threads
    // want, fewer threads count, down to none beside the walk.
    // A held directory and the file or listing open beside it: without room
    // for both, no directory is held, and no thread counts beside the walk.
    const int descriptors = platform_descriptors_left(4096);
    report.hold_directories = descriptors >= 2;
    const int left = descriptors - walk_descriptors;
    // A worker holds one file or listing open at a time, and on the ring path
    // the ring's own descriptor beside it.
    const int per_worker = reads.path == read_path::ring ? 2 : 1;
    const int workers = threads > 1 ? std::min(static_cast<int>(threads), std::max(1, left / (per_worker + 1))) : 1;
    const int for_workers = workers > 1 ? workers * per_worker : 0;
    // Directories listed ahead and kept held for the walk, so that each is
    // opened once: a quarter of what the workers leave, and no more than
    // the walk soon comes to.
    const int ahead = workers > 1 ? std::min(max_directories_ahead, (left - for_workers) / 4) : 0;
    report.max_directories_held =
        static_cast<std::size_t>(std::clamp(left - for_workers - ahead, 1, static_cast<int>(report.max_files_waiting)));
    // Grown once now for all of them, before any counting thread starts.
    platform_size_descriptor_table(walk_descriptors + for_workers + std::max(0, ahead) +
                                   static_cast<int>(report.max_directories_held));
    start_pool(report.pool, workers, workers > 1 ? processors_for_the_run() : 1, report.max_files_waiting, reads);
    report.pool.listings.max_directories_ahead = std::max(0, ahead);
    // The names listed ahead take another quarter at most.
    if (memory_limit > 0)
        report.pool.listings.max_names_ahead = std::min<long long>(
            report.pool.listings.max_names_ahead, static_cast<long long>(memory_limit / 4 / memory_per_name_ahead));
    report.pool.while_waiting = redraw_progress;
    report.pool.while_waiting_context = &report;
}

void report_event(report_queue& report, report_kind kind, const std::string& name)
{
    std::string own_name = name;  // first, so that an entry is never left half made
    report_entry& entry = add_entry(report);
    entry.kind = kind;
    entry.name = std::move(own_name);
    if (kind == report_kind::directory) nudge_pool(report.pool, true);
    write_ready(report);
}

namespace {

void write_last_words(const char* message, void* context)
{
    report_writer& writer = static_cast<report_queue*>(context)->writer;
    writer.format->last_words(writer, message);
}

}  // namespace

void write_report_with(report_queue& report, report_writer writer, std::vector<std::string> extensions)
{
    report.writer = std::move(writer);
    report.extensions = std::move(extensions);
    report.extension_totals.assign(report.extensions.size(), run_totals{});
    set_last_words(write_last_words, &report);
}

void write_report_end(report_queue& report)
{
    report_writer& writer = report.writer;
    writer.format->end(writer, report.totals, report.extensions, report.extension_totals);
}

namespace {

// A directory that cannot be entered, by its name or label and its path.
void add_not_entered(report_queue& report, report_kind kind, const std::string& name,
                     const std::vector<std::string>& path, int error)
{
    std::string own_name = name;  // first, so that an entry is never left half made
    std::vector<std::string> own_path = path;
    report_entry& entry = add_entry(report);
    entry.kind = kind;
    entry.name = std::move(own_name);
    entry.path = std::move(own_path);
    entry.error = error;
    write_ready(report);
}

}  // namespace

void report_cannot_enter(report_queue& report, const std::string& name, const std::vector<std::string>& path)
{
    add_not_entered(report, report_kind::cannot_enter, name, path, 0);
}

void report_not_entered(report_queue& report, const std::string& label, const std::vector<std::string>& path, int error)
{
    add_not_entered(report, report_kind::not_entered, label, path, error);
}

void report_table_header(report_queue& report, const std::string& label, const std::vector<std::string>& path)
{
    std::string own_label = label;  // first, so that an entry is never left half made
    std::vector<std::string> own_path = path;
    report_entry& entry = add_entry(report);
    entry.kind = report_kind::table_header;
    entry.name = std::move(own_label);
    entry.path = std::move(own_path);
    write_ready(report);
}

void report_directory_path(report_queue& report, const std::vector<std::string>& path)
{
    std::vector<std::string> own_path = path;  // first, so that an entry is never left half made
    report_entry& entry = add_entry(report);
    entry.kind = report_kind::directory_path;
    entry.path = std::move(own_path);
    write_ready(report);
}

void report_file(report_queue& report, const platform_directory* directory, std::string&& name, bool row)
{
    report_entry& entry = add_entry(report);
    entry.kind = report_kind::file;
    entry.name = std::move(name);
    entry.row = row;
    entry.job.directory = directory;
    entry.job.name = entry.name.c_str();
    report.files_waiting += 1;
    if (platform_is_walk_position(directory)) {
        count_in_place(report, entry.job);
        return;
    }
    hand_over(report.pool, entry.job);
    write_ready(report);
}

void report_directory_done(report_queue& report, platform_directory* directory)
{
    held_directory owned(directory);  // first: closed even when no entry can be had
    report_entry& entry = add_entry(report);
    entry.kind = report_kind::directory_done;
    entry.directory = std::move(owned);
    report.directories_held += 1;
    nudge_pool(report.pool, false);
    write_ready(report);
}

void start_listing_ahead(report_queue& report, const ignore_setup& ignore)
{
    if (leaves_anything_out(ignore)) report.pool.listings.ignore = &ignore;
    start_listing_ahead(report.pool);
}

bool lists_ahead(const report_queue& report) { return lists_ahead(report.pool); }

void hand_over_listings(report_queue& report, const listing_nodes& nodes) { hand_over_listings(report.pool, nodes); }

bool come_to_listing(report_queue& report, listing_node& node) { return come_to_listing(report.pool, node); }

platform_directory* take_listed_directory(report_queue& report, listing_node& node)
{
    return take_listed_directory(report.pool.listings, node);
}

void make_room_for_directory(report_queue& report)
{
    while (report.directories_held >= report.max_directories_held) write_oldest(report);
}

void write_everything(report_queue& report)
{
    while (!report.entries.empty()) write_oldest(report);
}

void make_room_in_memory(report_queue& report)
{
    write_everything(report);
    count_on_caller_only(report.pool);
    renew_exception_reserve();  // for the next time memory runs short
}

void finish_report(report_queue& report)
{
    write_everything(report);
    stop_pool(report.pool);
}

bool make_room_to_try_again(report_queue& report, int error)
{
    if (platform_out_of_memory(error)) {
        make_room_in_memory(report);
        return true;
    }
    if (!platform_out_of_descriptors(error)) return false;
    write_everything(report);
    return true;
}

void finish_report_for_exit(report_queue& report) { write_everything(report); }

void end_out_of_memory(report_queue& report)
{
    write_everything(report);
    end_with_message(report_out_of_memory);
}
