// The entry point: banner, arguments, extension list, the tree, the summary.
#include <cstdlib>
#include <new>

#include "arguments.h"
#include "exit_status.h"
#include "extension_list.h"
#include "pipeline/progress_line.h"
#include "pipeline/report.h"
#include "pipeline/report_output.h"
#include "platform/platform.h"
#include "read_path_setting.h"
#include "run_summary.h"
#include "texts.h"
#include "thread_count.h"
#include "walk/run_records.h"
#include "walk/start_directory.h"

namespace {

[[noreturn]] void run(int argc, char** argv)
{
    run_options options;
    extension_set extensions;
    platform_prepare_output();
    std::atexit(platform_restore_output);
    print_banner();
    read_arguments(platform_arguments(argc, argv), options, extensions);
    if (extensions.empty()) {
        print_out("The extension list is empty. At least one extension must be specified.\n\n");
        print_usage();
        end_run(exit_usage_error);
    }
    print_extension_list("Processing files with extensions %s\n\n", extensions);
    report_queue report;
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
    print_run_summary(report.totals);
    end_run(exit_success);
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        run(argc, argv);
    } catch (const std::bad_alloc&) {
        end_with_message(report_out_of_memory);  // before the report began, or while it was written out
    }
}
