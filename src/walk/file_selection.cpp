#include "file_selection.h"

#include <new>
#include <utility>

#include "directory_listing.h"

bool extension_of(const std::string& name, std::string& extension)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    extension.assign(name, dot + 1, std::string::npos);
    return true;
}

void process_files(const std::string& label, const platform_directory* directory, name_set& files,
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

namespace {

// The lists of a directory that the walk has entered and holds: those listed
// ahead where a worker has them, else its own listing. With threads to list
// ahead, nodes are made for subdirectories that have none.
void list_directory(const platform_directory* directory, const std::string& path,
                    const std::vector<std::uint32_t>& place, listing_node* ahead, name_set& files,
                    name_set& subdirectories, listing_nodes& below, const run_options& options, report_queue& report)
{
    bool listed = false;
    if (ahead && !take_listing(*ahead)) {
        wait_for_listing(report.pool, *ahead);
        if (ahead->state.load(std::memory_order_acquire) == LISTING_DONE) {
            came_to_listing(report.pool, *ahead);
            if (directory) {
                files = std::move(ahead->files);
                subdirectories = std::move(ahead->subdirectories);
                below = std::move(ahead->below);
                listed = true;
            }
        }
    }
    if (!listed) scan_directory(directory, files, subdirectories, report);
    if (!options.recursive || subdirectories.empty() || !below.empty() || !lists_ahead(report.pool)) return;
    try {
        below = nodes_below(path, place, subdirectories);
        hand_over_listings(report.pool, below);
    } catch (const std::bad_alloc&) {
        // Whatever has no node, or was not handed over, the walk lists itself.
    }
}

}  // namespace

void process_directory(const std::string& label, const std::string& path, const std::vector<std::uint32_t>& place,
                       listing_node* ahead, name_set& subdirectories, listing_nodes& below, const run_options& options,
                       const extension_set& extensions, report_queue& report)
{
    name_set files;
    platform_directory* const directory = hold_walk_directory(report);
    list_directory(directory, path, place, ahead, files, subdirectories, below, options, report);
    process_files(label, directory, files, options, extensions, report);
    release_directory(report, directory);
}
