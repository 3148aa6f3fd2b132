// The entry point: banner, arguments, extension list, the tree, the summary.
#include <cstdio>

#include "arguments.h"
#include "exit_status.h"
#include "extension_list.h"
#include "run_summary.h"
#include "texts.h"
#include "walk/run_records.h"
#include "walk/start_directory.h"

int main(int argc, char** argv)
{
    print_banner();
    read_arguments(argc, argv);
    if (extensions.empty()) {
        std::printf("The extension list is empty. At least one extension must be specified.\n\n");
        print_usage();
        end_run(exit_usage_error);
    }
    print_extension_list("Processing files with extensions %s\n\n", extensions);
    if (!process_start_directory(options.start_directory)) end_run(exit_directory_error);
    print_run_summary(totals);
    end_run(exit_success);
}
