#include "progress_settings.h"

#include <cstring>

#include "output/texts.h"
#include "setting_value.h"

namespace {

constexpr long default_delay_ms = 1000;
// Some eleven days: far longer than any run waits for the line.
constexpr unsigned long long max_delay_ms = 999999999;

bool progress_setting()
{
    const char* setting = setting_value("TALLYX_PROGRESS");
    if (!setting || std::strcmp(setting, "1") == 0) return true;
    if (std::strcmp(setting, "0") == 0) return false;
    warn_bad_progress(setting);
    return true;
}

// A decimal number of milliseconds up to max_delay_ms.
long delay_setting()
{
    const char* setting = setting_value("TALLYX_PROGRESS_DELAY_MS");
    if (!setting) return default_delay_ms;
    unsigned long long delay_ms = 0;
    if (setting_number(setting, max_delay_ms, delay_ms) && delay_ms <= max_delay_ms) return static_cast<long>(delay_ms);
    warn_bad_progress_delay(setting, default_delay_ms);
    return default_delay_ms;
}

}  // namespace

progress_settings progress_settings_of_environment()
{
    progress_settings settings;
    settings.wanted = progress_setting();
    settings.delay_ms = delay_setting();
    return settings;
}
