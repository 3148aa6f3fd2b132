// What the whole walk goes by: the command line's options and extensions,
// and the report it hands what it finds to.
#pragma once

#include "pipeline/report.h"
#include "run_options.h"

struct walk_context {
    const run_options& options;
    const extension_set& extensions;
    report_queue& report;
};
