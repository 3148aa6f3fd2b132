/*
 * Cuts a directory's names down to the wanted extensions, unless its lister did, then queues the
 * directory's heading and its files for counting.
 */
#include "file_selection.h"

#include <utility>

void process_files(const walk_context& walk, const std::string& label, const std::vector<std::string>& path,
                   const platform_directory* directory, name_set& files, bool chosen)
{
    const run_options& options = walk.options;
    report_queue& report = walk.report;
    if (!chosen) std::erase_if(files, [&](const std::string& name) { return !takes_name(report.lookup, name); });
    // Left before any heading, so a directory without chosen files adds nothing here.
    if (files.empty()) return;
    if (options.verbose)
        report_table_header(report, label, path);
    else
        report_directory_path(report, path);
    report_files(report, directory, files, options.verbose);
    if (options.verbose) report_event(report, report_kind::table_end);
}
