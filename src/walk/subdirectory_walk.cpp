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

bool enter_or_report(const std::string& name, report_queue& report)
{
    int error = 0;
    if (platform_enter_subdirectory(name.c_str(), error)) return true;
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

bool walk_subdirectories(name_set& start_subdirectories, const run_options& options, const extension_set& extensions,
                         report_queue& report)
{
    // For each directory entered, innermost last, its subdirectories still to
    // visit; below them all lies the start directory's set, which the caller
    // owns. path_components names the same directories, so both stacks always
    // have as many entries.
    std::vector<name_set> pending_sets;
    std::vector<std::string> path_components;
    const auto current = [&]() -> name_set& {
        return pending_sets.empty() ? start_subdirectories : pending_sets.back();
    };

    for (;;) {
        while (!current().empty()) {
            name_set& siblings = current();
            const auto smallest = siblings.begin();
            report_event(report, report_kind::directory);
            if (!enter_or_report(*smallest, report)) return false;
            path_components.push_back(*smallest);
            siblings.erase(smallest);
            pending_sets.emplace_back();
            process_directory(join_path_label(path_components), pending_sets.back(), options, extensions, report);
        }
        if (pending_sets.empty()) return true;
        pending_sets.pop_back();
        if (!leave_or_report(report)) return false;
        path_components.pop_back();
    }
}
