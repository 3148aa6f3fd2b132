#include "subdirectory_walk.h"

#include <cstdio>
#include <memory>

#include "directory_listing.h"
#include "file_selection.h"
#include "platform/platform.h"

std::string join_path_label(const std::vector<std::string>& path_components)
{
    std::string label;
    for (const std::string& component : path_components) {
        label += component;
        label += '\\';
    }
    return label;
}

namespace {

bool change_directory_or_report(const char* name)
{
    int error = 0;
    if (platform_change_directory(name, error)) return true;
    std::printf("Can't change directory to %s\n", name);
    return false;
}

}  // namespace

bool walk_subdirectories(name_set& start_subdirectories)
{
    // pending_sets[i] holds the subdirectories still to visit of the directory
    // at depth i (0 is the start directory, which the caller owns).
    std::vector<name_set*> pending_sets;
    std::vector<std::unique_ptr<name_set>> owned_sets;  // the sets of depth 1 and below
    std::vector<std::string> path_components;
    name_set files;
    name_set* current = &start_subdirectories;

    for (;;) {
        while (!current->empty()) {
            const auto smallest = current->begin();
            totals.directories += 1;
            if (!change_directory_or_report(smallest->c_str())) return false;
            path_components.push_back(*smallest);
            current->erase(smallest);
            pending_sets.push_back(current);
            owned_sets.push_back(std::make_unique<name_set>());
            current = owned_sets.back().get();
            scan_directory(files, *current);
            process_files(join_path_label(path_components), files);
            files.clear();
        }
        if (pending_sets.empty()) return true;
        owned_sets.pop_back();
        current = pending_sets.back();
        pending_sets.pop_back();
        if (!change_directory_or_report("..")) return false;
        path_components.pop_back();
    }
}
