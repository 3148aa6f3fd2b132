#include "subdirectory_walk.h"

#include "platform/platform.h"

namespace {

// Enters by name, or the directory its node listed ahead kept held, which
// is the one listed.
bool enter(const std::string& name, const listing_node* ahead, int& error)
{
    return listed_ahead(ahead) && ahead->directory ? platform_enter_held_directory(ahead->directory, error)
                                                   : platform_enter_subdirectory(name.c_str(), error);
}

bool leave_or_report(report_queue& report, const walk_position& position)
{
    int error = 0;
    if (platform_leave_subdirectory(error)) return true;
    std::vector<std::string> path = position.components;
    path.push_back("..");
    report_cannot_enter(report, "..", path);
    return false;
}

}  // namespace

bool walk_subdirectories(const walk_context& walk, subdirectory_lists& start_lists)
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
    subdirectory_lists start = std::move(start_lists);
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
            int error = 0;
            if (!enter(siblings.names[next], ahead.get(), error)) {
                std::vector<std::string> path = position.components;
                path.push_back(siblings.names[next]);
                if (!walk.keep_going) {
                    report_cannot_enter(report, siblings.names[next], path);
                    return false;
                }
                report_not_entered(report, position.label + siblings.names[next] + '\\', path, error);
                continue;
            }
            const shared_rules above = siblings.rules;
            enter_position(position, std::move(siblings.names[next]), static_cast<std::uint32_t>(next));
            pending_sets.emplace_back();
            process_directory(walk, position.label, position, ahead.get(), above, pending_sets.back().lists);
            continue;
        }
        if (pending_sets.empty()) {
            start_lists = subdirectory_lists{};
            return true;
        }
        pending_sets.pop_back();
        if (!leave_or_report(report, position)) return false;
        leave_position(position);
    }
}
