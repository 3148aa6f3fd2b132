#include "file_selection.h"

#include <new>
#include <utility>

void process_files(const walk_context& walk, const std::string& label, const std::vector<std::string>& path,
                   const platform_directory* directory, name_set& files)
{
    const run_options& options = walk.options;
    report_queue& report = walk.report;
    std::vector<std::string> selected;
    try {
        selected.reserve(files.size());
    } catch (const std::bad_alloc&) {
        make_room_in_memory(report);
        selected.reserve(files.size());
    }
    for (std::string& name : files)
        if (takes_name(walk.report.lookup, name)) selected.push_back(std::move(name));
    if (selected.empty()) return;
    if (options.verbose)
        report_table_header(report, label, path);
    else
        report_directory_path(report, path);
    report_files(report, directory, selected, options.verbose);
    if (options.verbose) report_event(report, report_kind::table_end);
}
