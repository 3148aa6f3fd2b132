// The entry point: banner, arguments, extension list, the tree, the summary.
#include <cstdio>
#include <cstdlib>

#include "arguments.h"
#include "exit_status.h"
#include "extension_list.h"
#include "pipeline/report.h"
#include "platform/platform.h"
#include "run_summary.h"
#include "texts.h"
#include "thread_count.h"
#include "walk/run_records.h"
#include "walk/start_directory.h"

int main(int argc, char** argv)
{
    run_options options;
    extension_set extensions;
    platform_prepare_output();
    std::atexit(platform_restore_output);
    print_banner();
    read_arguments(platform_arguments(argc, argv), options, extensions);
    if (extensions.empty()) {
        std::printf("The extension list is empty. At least one extension must be specified.\n\n");
        print_usage();
        end_run(exit_usage_error);
    }
    print_extension_list("Processing files with extensions %s\n\n", extensions);
    report_queue report;
    start_report(report, counting_thread_count());
    const bool completed = process_start_directory(options, extensions, report);
    finish_report(report);
    if (!completed) end_run(exit_directory_error);
    print_run_summary(report.totals);
    end_run(exit_success);
}
