/*
 * Ends the run in a fixed order: flush the output, erase the progress, report a failed write,
 * exit.
 */
#include "exit_status.h"

#include <cstdlib>

#include "output/progress_line.h"
#include "output/report_output.h"

void end_run(int status)
{
    int error = 0;
    const bool written = flush_out(error);
    erase_progress();
    if (!written) {
        report_output_failure(error);
        if (status == exit_success) status = exit_output_error;
    }
    std::exit(status);
}
