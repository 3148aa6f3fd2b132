/*
 * Maps one environment variable to the report's form; a word that is none of the three gets a
 * warning and the text form.
 */
#include "report_format_setting.h"

#include "output/texts.h"
#include "setting_value.h"

report_format report_format_setting()
{
    const char* setting = setting_value("TALLYX_FORMAT");
    if (!setting || setting_is(setting, "text")) return report_format::text;
    if (setting_is(setting, "json")) return report_format::json;
    if (setting_is(setting, "csv")) return report_format::csv;
    warn_unknown_report_format(setting);
    return report_format::text;
}
