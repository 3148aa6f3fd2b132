#include "subdirectory_walk.h"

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

// Enters by name, or the directory its node listed ahead kept held, which
// is the one listed.
bool enter_or_report(const std::string& name, const listing_node* ahead, report_queue& report)
{
    int error = 0;
    const bool entered = listed_ahead(ahead) && ahead->directory
                             ? platform_enter_held_directory(ahead->directory, error)
                             : platform_enter_subdirectory(name.c_str(), error);
    if (entered) return true;
    report_event(report, report_kind::cannot_enter, name);
    return false;
}

bool leave_or_report(report_queue& report)
{
    int error = 0;
    if (platform_leave_subdirectory(error)) return true;
    report_event(report, report_kind::cannot_enter, "..");
    return false;
}

}  // namespace

bool walk_subdirectories(name_set& start_subdirectories, listing_nodes& start_below, const run_options& options,
                         const extension_set& extensions, report_queue& report)
{
    // For each directory entered, innermost last, its subdirectories in
    // byte order, how many of them are taken, and their nodes to list ahead
    // where there are any; below them all lies the start directory's, which
    // the caller owns. path_components and place name the same
    // directories, so the three stacks always have as many entries.
    struct pending_subdirectories {
        name_set names;
        std::size_t taken = 0;
        listing_nodes below;
    };
    std::vector<pending_subdirectories> pending_sets;
    std::vector<std::string> path_components;
    std::vector<std::uint32_t> place;  // each directory's index among its siblings, as a listing node has it
    std::size_t start_taken = 0;
    for (;;) {
        name_set& siblings = pending_sets.empty() ? start_subdirectories : pending_sets.back().names;
        listing_nodes& nodes = pending_sets.empty() ? start_below : pending_sets.back().below;
        std::size_t& taken = pending_sets.empty() ? start_taken : pending_sets.back().taken;
        if (taken < siblings.size()) {
            const std::size_t next = taken++;
            std::shared_ptr<listing_node> ahead = next < nodes.size() ? std::move(nodes[next]) : nullptr;
            report_event(report, report_kind::directory);
            // Its lists, where a worker listed it ahead; else the walk lists it.
            if (ahead) come_to_listing(report, *ahead);
            if (!enter_or_report(siblings[next], ahead.get(), report)) return false;
            path_components.push_back(std::move(siblings[next]));
            pending_sets.emplace_back();
            place.push_back(static_cast<std::uint32_t>(next));
            process_directory(join_path_label(path_components), path_components, place, ahead.get(),
                              pending_sets.back().names, pending_sets.back().below, options, extensions, report);
            continue;
        }
        if (pending_sets.empty()) {
            start_subdirectories.clear();
            start_below.clear();
            return true;
        }
        pending_sets.pop_back();
        if (!leave_or_report(report)) return false;
        path_components.pop_back();
        place.pop_back();
    }
}
