// What the whole walk goes by: the command line's options and extensions,
// what the settings leave out of the walk and whether it goes on past a
// directory it cannot enter, and the report it hands what it finds to.
#pragma once

#include "ignore/ignore_setup.h"
#include "report/report.h"
#include "run_options.h"

struct walk_context {
    const run_options& options;
    const extension_set& extensions;
    report_queue& report;
    ignore_setup& ignore;     // completed when the walk enters the start directory
    bool keep_going = false;  // TALLYX_KEEP_GOING: a directory that cannot be entered is reported and passed
};
