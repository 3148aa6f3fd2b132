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

void process_files(const std::string& label, const std::vector<std::string>& path, const platform_directory* directory,
                   name_set& files, const run_options& options, const extension_set& extensions, report_queue& report)
{
    bool header_added = false;
    std::string extension;
    for (std::string& name : files) {
        if (!extension_of(name, extension) || !extensions.count(extension)) continue;
        if (options.verbose && !header_added) {
            report_table_header(report, label, path);
            header_added = true;
        }
        report_file(report, directory, std::move(name), options.verbose);
    }
    if (header_added) report_event(report, report_kind::table_end);
}

namespace {

// The components joined by '/': the path from the start directory.
std::string join_relative_path(const std::vector<std::string>& path_components)
{
    std::string path;
    for (const std::string& component : path_components) {
        if (!path.empty()) path += '/';
        path += component;
    }
    return path;
}

// The lists of a directory that the walk has entered and holds: those of
// its node listed ahead where there is one, else its own listing. With
// threads to list ahead, nodes are made for subdirectories that have none.
void list_directory(const platform_directory* directory, const std::vector<std::string>& path_components,
                    const std::vector<std::uint32_t>& place, listing_node* ahead, name_set& files,
                    name_set& subdirectories, listing_nodes& below, const run_options& options, report_queue& report)
{
    // A directory that could not be held counts as empty, listed ahead or not.
    if (listed_ahead(ahead) && directory) {
        files = std::move(ahead->files);
        subdirectories = std::move(ahead->subdirectories);
        below = std::move(ahead->below);
    } else {
        scan_directory(directory, files, subdirectories, report, failed_ahead(ahead) ? 1 : 2);
    }
    if (!options.recursive || subdirectories.empty() || !below.empty() || !lists_ahead(report)) return;
    try {
        below = nodes_below(join_relative_path(path_components), place, subdirectories);
        hand_over_listings(report, below);
    } catch (const std::bad_alloc&) {
        // Whatever has no node, or was not handed over, the walk lists itself.
    }
}

}  // namespace

void process_directory(const std::string& label, const std::vector<std::string>& path_components,
                       const std::vector<std::uint32_t>& place, listing_node* ahead, name_set& subdirectories,
                       listing_nodes& below, const run_options& options, const extension_set& extensions,
                       report_queue& report)
{
    name_set files;
    platform_directory* const directory = hold_walk_directory(report, listed_ahead(ahead) ? ahead : nullptr);
    list_directory(directory, path_components, place, ahead, files, subdirectories, below, options, report);
    process_files(label, path_components, directory, files, options, extensions, report);
    release_directory(report, directory);
}
