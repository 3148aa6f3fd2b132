/*
 * Reads two settings independently of each other: a value that one does not take gets a warning
 * and leaves the default of that one alone.
 */
#include "read_path_setting.h"

#include <climits>

#include "output/texts.h"
#include "setting_value.h"

namespace {

read_path path_setting()
{
    const char* setting = setting_value("TALLYX_IO");
    if (!setting || setting_is(setting, "ring")) return read_path::ring;
    if (setting_is(setting, "read")) return read_path::blocking;
    warn_unknown_read_path(setting);
    return read_path::ring;
}

}  // namespace

read_choice read_path_setting()
{
    read_choice choice;
    choice.path = path_setting();
    if (const char* setting = setting_value("TALLYX_RING_AFTER")) {
        unsigned long long files = 0;
        // setting_number gives LLONG_MAX + 1 for anything larger, so the second test keeps such a
        // value from the cast.
        if (setting_number(setting, LLONG_MAX, files) && files <= LLONG_MAX)
            choice.files_before_ring = static_cast<long long>(files);
        else
            warn_bad_ring_after(setting, choice.files_before_ring);
    }
    return choice;
}
