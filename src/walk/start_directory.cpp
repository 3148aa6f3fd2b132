#include "start_directory.h"

#include "directory_visit.h"
#include "ignore/repository_rules.h"
#include "platform/platform.h"
#include "subdirectory_walk.h"

bool process_start_directory(const walk_context& walk)
{
    const run_options& options = walk.options;
    report_queue& report = walk.report;
    std::string label;
    int error = 0;
    const std::optional<std::string>& start_directory = options.start_directory;
    const bool given = start_directory && !start_directory->empty();
    if (given)
        label = *start_directory;
    else if (!platform_current_directory(label, error))
        label.assign(1, '.');  // the current directory cannot be named
    report_event(report, report_kind::start, label);
    if (given && !platform_enter_start_directory(start_directory->c_str(), error)) {
        report_cannot_enter(report, *start_directory, {});
        return false;
    }
    // The rules of the repository the start directory is in, found from there.
    if (leaves_anything_out(walk.ignore)) prepare_ignore_rules(walk.ignore);
    // With threads, the directories below are listed ahead of the walk, each
    // by its path from the start directory, held for as long as they may be.
    if (options.recursive) start_listing_ahead(report, walk.ignore);
    subdirectory_lists lists;
    process_directory(walk, label, walk_position{}, nullptr, walk.ignore.above_start, lists);
    return options.recursive ? walk_subdirectories(walk, lists) : true;
}
