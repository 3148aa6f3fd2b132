// The entry point: banner, arguments, extension list, the tree, the summary.
#include <cstdlib>
#include <new>

#include "arguments.h"
#include "exit_status.h"
#include "output/extension_list.h"
#include "output/progress_line.h"
#include "output/report_output.h"
#include "output/run_summary.h"
#include "output/texts.h"
#include "pipeline/report.h"
#include "platform/exception_reserve.h"
#include "platform/platform.h"
#include "read_path_setting.h"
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
    // A JSON report is the whole of standard output: the banner comes only
    // before the texts that end a run at its command line.
    const bool as_json = report_format_setting() == report_format::json;
    if (!as_json) print_banner();
    read_arguments(platform_arguments(argc, argv), options, extensions, as_json ? print_banner : nullptr);
    if (extensions.empty()) {
        if (as_json) print_banner();
        print_empty_extension_list();
        print_usage();
        end_run(exit_usage_error);
    }
    std::vector<std::string> extensions_in_order(extensions.begin(), extensions.end());
    if (!as_json) print_extension_list(extensions_in_order);
    report_queue report;
    if (as_json) report_as_json(report, options.verbose, std::move(extensions_in_order));
    bool completed = false;
    try {
        start_report(report, counting_thread_count(), read_path_setting());
        start_progress(options.verbose);
        completed = process_start_directory(options, extensions, report);
        finish_report_for_exit(report);
    } catch (const std::bad_alloc&) {
        // Should this throw in turn, the report leaves scope with the
        // exception, its workers stopped before its entries go.
        end_out_of_memory(report);
    }
    if (!completed) end_run(exit_directory_error);
    if (as_json)
        write_json_totals(report.json, report.totals, report.extensions, report.extension_totals);
    else
        print_run_summary(report.totals);
    end_run(exit_success);
}

}  // namespace

int main(int argc, char** argv)
{
    // Without memory even for the exception that says so, the run ends here
    // with what that exception would have said, written with no allocation.
    if (!keep_exception_reserve()) end_with_message(report_out_of_memory);
    try {
        run(argc, argv);
    } catch (const std::bad_alloc&) {
        end_with_message(report_out_of_memory);  // before the report began, or while it was written out
    }
}
