// The report's form, from the environment: TALLYX_FORMAT=json for one JSON
// document in place of the text report; unset or "text" for the text; in any
// case.
#pragma once

#include "output/report_writer.h"

report_format report_format_setting();
