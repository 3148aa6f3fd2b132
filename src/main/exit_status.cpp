#include "exit_status.h"

#include <cstdlib>

#include "pipeline/report_output.h"

void end_run(int status)
{
    int error = 0;
    if (!flush_out(error)) {
        report_output_failure(error);
        if (status == exit_success) status = exit_output_error;
    }
    std::exit(status);
}
