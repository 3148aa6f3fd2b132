#include "report_format_setting.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output/texts.h"

namespace {

bool ascii_equal(const char* text, const char* lower)
{
    for (; *text && *lower; ++text, ++lower) {
        const char c = *text >= 'A' && *text <= 'Z' ? static_cast<char>(*text - 'A' + 'a') : *text;
        if (c != *lower) return false;
    }
    return *text == *lower;
}

}  // namespace

report_format report_format_setting()
{
    const char* setting = std::getenv("TALLYX_FORMAT");
    // In any case: JSON and Json are json.
    if (!setting || !*setting || ascii_equal(setting, "text")) return report_format::text;
    if (ascii_equal(setting, "json")) return report_format::json;
    warn_unknown_report_format(setting);
    return report_format::text;
}
