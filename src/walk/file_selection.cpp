#include "file_selection.h"

#include <utility>

#include "directory_listing.h"

bool extension_of(const std::string& name, std::string& extension)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    extension.assign(name, dot + 1, std::string::npos);
    return true;
}

void process_files(const std::string& label, const platform_directory* directory, name_list& files,
                   const run_options& options, const extension_set& extensions, report_queue& report)
{
    bool header_added = false;
    std::string extension;
    for (std::string& name : files) {
        if (!extension_of(name, extension) || !extensions.count(extension)) continue;
        if (options.verbose && !header_added) {
            report_event(report, report_kind::table_header, label);
            header_added = true;
        }
        report_file(report, directory, std::move(name), options.verbose);
    }
    if (header_added) report_event(report, report_kind::table_end);
}

void process_directory(const std::string& label, name_list& subdirectories, const run_options& options,
                       const extension_set& extensions, report_queue& report)
{
    name_list files;
    platform_directory* const directory = hold_walk_directory(report);
    scan_directory(directory, files, subdirectories, report);
    process_files(label, directory, files, options, extensions, report);
    release_directory(report, directory);
}
