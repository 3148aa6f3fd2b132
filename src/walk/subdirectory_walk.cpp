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

bool walk_subdirectories(name_list& start_subdirectories, const run_options& options, const extension_set& extensions,
                         report_queue& report)
{
    // For each directory entered, innermost last, its subdirectories in
    // byte order and how many of them are taken; below them all lies the
    // start directory's list, which the caller owns. path_components names
    // the same directories, so both stacks always have as many entries.
    struct pending_subdirectories {
        name_list names;
        std::size_t taken = 0;
    };
    std::vector<pending_subdirectories> pending;
    std::vector<std::string> path_components;
    std::size_t start_taken = 0;
    for (;;) {
        name_list& siblings = pending.empty() ? start_subdirectories : pending.back().names;
        std::size_t& taken = pending.empty() ? start_taken : pending.back().taken;
        if (taken < siblings.size()) {
            std::string& next = siblings[taken++];
            report_event(report, report_kind::directory);
            if (!enter_or_report(next, report)) return false;
            path_components.push_back(std::move(next));
            pending.emplace_back();
            process_directory(join_path_label(path_components), pending.back().names, options, extensions, report);
            continue;
        }
        if (pending.empty()) {
            start_subdirectories.clear();
            return true;
        }
        pending.pop_back();
        if (!leave_or_report(report)) return false;
        path_components.pop_back();
    }
}
