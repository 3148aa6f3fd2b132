// The entry point: banner, arguments, extension list, the tree, the summary.
#include <cstdlib>
#include <new>
#include <utility>

#include "arguments.h"
#include "exit_status.h"
#include "ignore_settings.h"
#include "output/progress_line.h"
#include "output/report_output.h"
#include "output/texts.h"
#include "platform/exception_reserve.h"
#include "platform/platform.h"
#include "progress_settings.h"
#include "read_path_setting.h"
#include "report/report.h"
#include "report_format_setting.h"
#include "thread_count.h"
#include "walk/run_options.h"
#include "walk/start_directory.h"

namespace {

[[noreturn]] void run(int argc, char** argv)
{
    run_options options;
    extension_set extensions;
    platform_prepare_output();
    std::atexit(platform_restore_output);
    // A format whose banner is not first (a JSON report is the whole of
    // standard output) has it only before the texts that end a run at its
    // command line.
    const report_format format = report_format_setting();
    const bool banner_first = make_report_writer(format, false).format->banner_first;
    if (banner_first) print_banner();
    read_arguments(platform_arguments(argc, argv), options, extensions, banner_first ? nullptr : print_banner);
    if (extensions.empty()) {
        if (!banner_first) print_banner();
        print_empty_extension_list();
        print_usage();
        end_run(exit_usage_error);
    }
    ignore_setup ignore = ignore_settings();
    const bool keep_going = keep_going_setting();
    report_queue report;
    report_writer writer = make_report_writer(format, options.verbose);
    if (ignore.git) writer.ignore_rules = "git";
    writer.exclusions = ignore.exclude_patterns;
    write_report_with(report, std::move(writer), std::vector<std::string>(extensions.begin(), extensions.end()));
    bool completed = false;
    try {
        start_report(report, counting_thread_count(), read_path_setting());
        const progress_settings progress = progress_settings_of_environment();
        start_progress(options.verbose, progress.wanted, progress.delay_ms);
        completed = process_start_directory(walk_context{options, extensions, report, ignore, keep_going});
        finish_report_for_exit(report);
    } catch (const std::bad_alloc&) {
        // Should this throw in turn, the report leaves scope with the
        // exception, its workers stopped before its entries go.
        end_out_of_memory(report);
    }
    if (!completed) end_run(exit_directory_error);
    write_report_end(report);
    end_run(report.directories_not_entered > 0 ? exit_left_out : exit_success);
}

}  // namespace

int main(int argc, char** argv)
{
    say_why_at_unexpected_ends();
    // Without memory even for the exception that says so, the run ends here
    // with what that exception would have said, written with no allocation.
    if (!keep_exception_reserve()) end_with_message(report_out_of_memory);
    try {
        run(argc, argv);
    } catch (const std::bad_alloc&) {
        end_with_message(report_out_of_memory);  // before the report began, or while it was written out
    }
}
