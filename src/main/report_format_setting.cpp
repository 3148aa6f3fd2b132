/*
 * Maps an environment setting to a report format by exact, case-sensitive match; an unknown value
 * draws a warning and gives text.
 */
#include "report_format_setting.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output/texts.h"

report_format report_format_setting()
{
    const char* setting = std::getenv("TALLYX_FORMAT");
    if (!setting || !*setting || std::strcmp(setting, "text") == 0) return report_format::text;
    if (std::strcmp(setting, "json") == 0) return report_format::json;
    warn_unknown_report_format(setting);
    return report_format::text;
}
