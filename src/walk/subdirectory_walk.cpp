#include "subdirectory_walk.h"

#include "directory_visit.h"
#include "platform/platform.h"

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

bool walk_subdirectories(const walk_context& walk, name_set& start_subdirectories, listing_nodes& start_below)
{
    report_queue& report = walk.report;
    // For each directory entered, innermost last, its subdirectories and
    // how many of them are taken; below them all lies the start
    // directory's, which the caller owns. The position names the same
    // directories, so it always has as many.
    struct pending_subdirectories {
        subdirectory_lists lists;
        std::size_t taken = 0;
    };
    std::vector<pending_subdirectories> pending_sets;
    walk_position position;
    subdirectory_lists start{std::move(start_subdirectories), std::move(start_below)};
    std::size_t start_taken = 0;
    for (;;) {
        subdirectory_lists& siblings = pending_sets.empty() ? start : pending_sets.back().lists;
        std::size_t& taken = pending_sets.empty() ? start_taken : pending_sets.back().taken;
        if (taken < siblings.names.size()) {
            const std::size_t next = taken++;
            std::shared_ptr<listing_node> ahead =
                next < siblings.below.size() ? std::move(siblings.below[next]) : nullptr;
            report_event(report, report_kind::directory);
            // Its lists, where a worker listed it ahead; else the walk lists it.
            if (ahead) come_to_listing(report, *ahead);
            if (!enter_or_report(siblings.names[next], ahead.get(), report)) return false;
            enter_position(position, std::move(siblings.names[next]), static_cast<std::uint32_t>(next));
            pending_sets.emplace_back();
            process_directory(walk, position.label, position, ahead.get(), pending_sets.back().lists);
            continue;
        }
        if (pending_sets.empty()) {
            start_subdirectories.clear();
            start_below.clear();
            return true;
        }
        pending_sets.pop_back();
        if (!leave_or_report(report)) return false;
        leave_position(position);
    }
}
