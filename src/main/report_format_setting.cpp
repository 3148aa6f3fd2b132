#include "report_format_setting.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

report_format report_format_setting()
{
    const char* setting = std::getenv("TALLYX_FORMAT");
    if (!setting || !*setting || std::strcmp(setting, "text") == 0) return report_format::text;
    if (std::strcmp(setting, "json") == 0) return report_format::json;
    std::fprintf(stderr, "tallyx: TALLYX_FORMAT=%s is neither text nor json; using text\n", setting);
    return report_format::text;
}
