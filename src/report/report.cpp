#include "report.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "output/progress_line.h"
#include "output/report_output.h"
#include "platform/exception_reserve.h"
#include "platform/platform.h"
#include "run_budget.h"
#include "scheduling/processor_share.h"
#include "version.h"

namespace {

// The most files a part of a directory's files holds: enough that handing
// parts over and writing them costs the report's thread little for each
// file, few enough that a directory of large files spreads over every thread.
constexpr std::size_t max_files_per_part = 64;
constexpr std::size_t parts_per_thread = 4;
// Fewer files a part cost more than the spread gains: on a tree of small
// directories (a copy of /usr/include, 10 files a directory), parts of one
// file took 1.09 times parts of four at 15 threads.
constexpr std::size_t min_files_per_part = 4;

// Parts kept to be used again (each some 300 bytes and its arrays), and
// the largest layout whose room a kept part keeps.
constexpr std::size_t max_spare_parts = 128;
constexpr std::size_t max_spare_layout = 16 * 1024;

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

// The extension of the command line that a file was selected by: its
// index among them, or -1.
int matched_extension(const report_queue& report, const std::string& name)
{
    return extension_index(report.lookup, name);
}

// What an entry other than a part writes, in the report's format.
void write_out(report_queue& report, const report_entry& entry)
{
    report_writer& writer = report.writer;
    const report_format_procedures& format = *writer.format;
    switch (entry.kind) {
    case report_kind::start: format.begin(writer, entry.name, report.extensions); break;
    case report_kind::table_header: format.table_header(writer, entry.name, entry.path); break;
    case report_kind::directory_path: format.directory_path(writer, entry.path); break;
    case report_kind::table_end: format.table_end(writer); break;
    case report_kind::cannot_enter: format.cannot_enter(writer, entry.name, entry.path); break;
    case report_kind::not_entered:
        format.not_entered(writer, entry.name, entry.path, platform_error_text(entry.error));
        break;
    default: break;
    }
}

// Sets the path that the parts of the directory whose files come next carry,
// where the report's format writes it with them.
void set_files_path(report_queue& report, const std::vector<std::string>& path)
{
    report.files_path.reset();
    if (report.writer.format->files_need_path)
        report.files_path = std::make_shared<const std::vector<std::string>>(path);
}

// A file as the report writes it; its extension is the index of the one
// it was selected by (matched_extension), or -1.
written_file file_to_write(const report_queue& report, const std::string& name, const file_job& job, bool row,
                           int extension)
{
    written_file file{&name, &job.tally, job.default_rule_bytes};
    file.reason = job.open_error ? platform_error_text(job.open_error) : nullptr;
    file.fatal_message = job.fatal_message;
    file.row = row;
    if (extension >= 0) file.extension = &report.extensions[static_cast<std::size_t>(extension)];
    return file;
}

// A written file adds to the totals and to those of its extension.
void add_file_to_totals(run_totals& totals, run_totals* of_extension, long long& bytes_read, const file_job& job)
{
    totals.files += 1;
    if (!job.open_error) {
        add_tally(totals.lines, job.tally);
        bytes_read += job.bytes_read;
    }
    if (!of_extension) return;
    of_extension->files += 1;
    if (!job.open_error) add_tally(of_extension->lines, job.tally);
}

// The totals of an extension in a part, taken up if the part has room for
// another extension; nullptr for none (-1), and false when it has no room.
bool part_extension_totals(file_part& part, int extension, run_totals*& totals)
{
    totals = nullptr;
    if (extension < 0) return true;
    for (int i = 0; i < file_part::most_extensions; ++i) {
        if (part.extensions[i] == -1) part.extensions[i] = extension;
        if (part.extensions[i] == extension) {
            totals = &part.by_extension[i];
            return true;
        }
    }
    return false;
}

// Writes a part's files one by one, as they were counted.
void write_files(report_queue& report, const file_part& part)
{
    for (std::size_t i = 0; i < part.count; ++i) {
        const file_job& job = part.files[i];
        if (job.not_a_file) continue;  // something else took the listed file's place: as if never listed
        const std::string& name = part.names[i];
        // Found once a file, for its row and for its extension's totals.
        const int extension = matched_extension(report, name);
        report.writer.format->file(report.writer, file_to_write(report, name, job, part.rows, extension));
        add_file_to_totals(report.totals,
                           extension >= 0 ? &report.extension_totals[static_cast<std::size_t>(extension)] : nullptr,
                           report.bytes_read, job);
    }
}

// Writes a part that its worker laid out, and adds the totals it found.
void write_laid_out_part(report_queue& report, const file_part& part)
{
    write_laid_out_files(report.writer, part.layout);
    report.totals.files += part.totals.files;
    add_tally(report.totals.lines, part.totals.lines);
    report.bytes_read += part.bytes_read;
    for (int i = 0; i < file_part::most_extensions && part.extensions[i] >= 0; ++i) {
        run_totals& totals = report.extension_totals[static_cast<std::size_t>(part.extensions[i])];
        totals.files += part.by_extension[i].files;
        add_tally(totals.lines, part.by_extension[i].lines);
    }
}

void write_entry(report_queue& report, report_entry& entry)
{
    switch (entry.kind) {
    case report_kind::files:
        if (entry.part->laid)
            write_laid_out_part(report, *entry.part);
        else
            write_files(report, *entry.part);
        return;
    case report_kind::directory: report.totals.directories += 1; return;
    case report_kind::not_entered: report.directories_not_entered += 1; break;
    case report_kind::directory_done:
        entry.directory.reset();
        report.directories_held -= 1;
        return;
    default: break;
    }
    write_out(report, entry);
}

// A part written, kept to be used again while few are kept; its layout's
// room is kept only where it is small.
void keep_spare_part(report_queue& report, std::unique_ptr<file_part>& part)
{
    if (!part || report.spare_parts.size() >= max_spare_parts) return;
    if (part->layout.text.capacity() > max_spare_layout) part->layout.text = std::string();
    report.spare_parts.push_back(std::move(part));
}

void write_oldest(report_queue& report)
{
    report_entry& oldest = report.entries.front();
    int entries = 1;  // for the status line: a part counts as its files
    if (oldest.kind == report_kind::files) {
        file_part& part = *oldest.part;
        wait_for(report.pool, part);
        // Out of descriptors: tried exactly once more, now that every entry
        // before it is written, on this thread. The outcome is the same at any
        // thread count, since the window never asks for more descriptors than
        // the process has. (A worker lays out no part with such a file.)
        if (!part.laid && !platform_is_walk_position(part.directory))
            for (std::size_t i = 0; i < part.count; ++i)
                if (part.files[i].open_error && platform_out_of_descriptors(part.files[i].open_error))
                    count_file_here(report.pool, part.files[i]);
        report.files_waiting -= part.count;
        entries = static_cast<int>(part.count);
    }
    write_entry(report, oldest);
    if (oldest.kind == report_kind::files) keep_spare_part(report, oldest.part);
    report.entries.pop_front();
    note_progress(report.totals, report.bytes_read, entries);
}

// Files reached through the walk's position are counted while the walk is
// in their directory: once everything before them is written, which frees
// what descriptors the report held, and, out of descriptors, once more.
void count_in_place(report_queue& report, file_part& part)
{
    while (report.entries.size() > 1) write_oldest(report);
    for (std::size_t i = 0; i < part.count; ++i) {
        file_job& file = part.files[i];
        count_file_here(report.pool, file);
        if (file.open_error && platform_out_of_descriptors(file.open_error)) count_file_here(report.pool, file);
    }
    part.done.store(true, std::memory_order_release);
    write_oldest(report);
}

// What a part found of its totals, for the report's thread to find them itself.
void clear_part_totals(file_part& part)
{
    part.totals = run_totals{};
    part.bytes_read = 0;
    for (int i = 0; i < file_part::most_extensions; ++i) {
        part.extensions[i] = -1;
        part.by_extension[i] = run_totals{};
    }
}

// On a worker's thread, a part whose last file is counted: laid out as the
// report writes it, with its totals, unless a file of it is to be written
// by the report's thread (one that could not be opened, whose text and
// retry are the report's, or one the scanner failed on, which ends the run)
// or its files have more extensions than it has totals for, or memory
// runs short.
void lay_out_part(void* context, file_part& part)
{
    const report_queue& report = *static_cast<const report_queue*>(context);
    part.laid = false;
    for (std::size_t i = 0; i < part.count; ++i)
        if (part.files[i].open_error || part.files[i].fatal_message) return;
    try {
        thread_local std::vector<written_file> files;
        files.clear();
        for (std::size_t i = 0; i < part.count; ++i) {
            const file_job& job = part.files[i];
            if (job.not_a_file) continue;
            const int extension = matched_extension(report, part.names[i]);
            run_totals* of_extension = nullptr;
            if (!part_extension_totals(part, extension, of_extension)) {
                clear_part_totals(part);
                return;
            }
            files.push_back(file_to_write(report, part.names[i], job, part.rows, extension));
            add_file_to_totals(part.totals, of_extension, part.bytes_read, job);
        }
        static const std::vector<std::string> no_path;
        lay_out_files(report.writer, part.path ? *part.path : no_path, files.data(), files.size(), part.layout);
        part.laid = true;
    } catch (const std::bad_alloc&) {
        clear_part_totals(part);
        renew_exception_reserve();
    }
}

void redraw_progress(void* context)
{
    const report_queue& report = *static_cast<const report_queue*>(context);
    refresh_progress(report.totals, report.bytes_read);
}

bool is_ready(const report_entry& entry)
{
    return entry.kind != report_kind::files || entry.part->done.load(std::memory_order_acquire);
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
    file_part* last = nullptr;
    for (report_entry& entry : report.entries) {
        if (entry.kind != report_kind::files) continue;
        last = entry.part.get();
        if (entry.part->count >= files) break;
        files -= entry.part->count;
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
    const run_budget budget = plan_run_budget(counting_threads, reads.path, platform_descriptors_left(4096),
                                              platform_memory_limit(), report.pool.listings.max_names_ahead);
    report.max_files_waiting = budget.max_files_waiting;
    report.max_entries = budget.max_entries;
    report.hold_directories = budget.hold_directories;
    report.max_directories_held = budget.max_directories_held;
    // Grown once now for all of them, before any counting thread starts.
    platform_size_descriptor_table(budget.descriptor_table);
    reads.questions_in_flight = budget.questions_per_ring;
    start_pool(report.pool, budget.workers, budget.workers > 1 ? processors_for_the_run() : 1, report.max_files_waiting,
               reads);
    report.pool.listings.max_directories_ahead = budget.max_directories_ahead;
    report.pool.listings.max_names_ahead = budget.max_names_ahead;
    report.pool.while_waiting = redraw_progress;
    report.pool.while_waiting_context = &report;
    report.pool.finish_part = lay_out_part;
    report.pool.finish_part_context = &report;
    report.spare_parts.reserve(max_spare_parts);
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
    report.lookup = make_extension_lookup(report.extensions);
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
    set_files_path(report, path);
    report_entry& entry = add_entry(report);
    entry.kind = report_kind::table_header;
    entry.name = std::move(own_label);
    entry.path = std::move(own_path);
    write_ready(report);
}

void report_directory_path(report_queue& report, const std::vector<std::string>& path)
{
    std::vector<std::string> own_path = path;  // first, so that an entry is never left half made
    set_files_path(report, path);
    report_entry& entry = add_entry(report);
    entry.kind = report_kind::directory_path;
    entry.path = std::move(own_path);
    write_ready(report);
}

namespace {

// A part of count files: one written before where there is one, as new.
std::unique_ptr<file_part> make_part(report_queue& report, std::size_t count)
{
    std::unique_ptr<file_part> part;
    if (report.spare_parts.empty()) {
        part = std::make_unique<file_part>();
    } else {
        part = std::move(report.spare_parts.back());
        report.spare_parts.pop_back();
        file_part& used = *part;
        used.names.clear();
        used.rows = false;
        used.path.reset();
        used.slot = 0;
        used.uncounted.store(0, std::memory_order_relaxed);
        used.left_from.store(file_part::not_left, std::memory_order_relaxed);
        used.laid = false;
        used.layout.text.clear();
        clear_part_totals(used);
        used.done.store(false, std::memory_order_relaxed);
        // Its files' results need no clearing: counting a file clears them first.
    }
    part->names.reserve(count);
    if (part->room < count) {
        part->files = std::make_unique<file_job[]>(count);
        part->room = count;
    }
    part->count = count;
    return part;
}

// A new entry at the end of the report, for a part of count files. Should
// there be no memory for them, the run makes room as a one-thread run would
// have it, and they are tried once more.
report_entry& add_part(report_queue& report, std::size_t count)
{
    std::unique_ptr<file_part> part;
    try {
        part = make_part(report, count);
    } catch (const std::bad_alloc&) {
        make_room_in_memory(report);
        part = make_part(report, count);
    }
    report_entry& entry = add_entry(report);
    entry.kind = report_kind::files;
    entry.part = std::move(part);
    return entry;
}

// How many files each part of a directory's count files holds: some parts
// for each thread, so that a thread whose part holds the larger files does
// not leave the others idle at the directory's end (the sizes are not
// known before the files are opened), each within the bound.
std::size_t files_per_part(const report_queue& report, std::size_t count)
{
    const std::size_t parts = parts_per_thread * static_cast<std::size_t>(std::max(1, report.pool.thread_limit));
    return std::clamp<std::size_t>((count + parts - 1) / parts, min_files_per_part, max_files_per_part);
}

}  // namespace

void report_files(report_queue& report, const platform_directory* directory, std::vector<std::string>& names, bool rows)
{
    const std::size_t per_part = files_per_part(report, names.size());
    for (std::size_t begin = 0; begin < names.size(); begin += per_part) {
        const std::size_t count = std::min(per_part, names.size() - begin);
        file_part& part = *add_part(report, count).part;
        part.directory = directory;
        part.rows = rows;
        part.path = report.files_path;
        for (std::size_t i = 0; i < count; ++i) {
            part.names.push_back(std::move(names[begin + i]));
            file_job& file = part.files[i];
            file.directory = directory;
            file.name = part.names[i].c_str();
            file.part = &part;
        }
        report.files_waiting += count;
        if (platform_is_walk_position(directory)) {
            count_in_place(report, part);
            continue;
        }
        hand_over(report.pool, part);
        write_ready(report);
    }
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

namespace {

bool takes_file(const void* lookup, const std::string& name)
{
    return takes_name(*static_cast<const extension_lookup*>(lookup), name);
}

}  // namespace

void start_listing_ahead(report_queue& report, const ignore_setup& ignore)
{
    if (leaves_anything_out(ignore)) report.pool.listings.ignore = &ignore;
    report.pool.listings.choice = file_choice{takes_file, &report.lookup};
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
    report.spare_parts.clear();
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
