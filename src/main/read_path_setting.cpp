#include "read_path_setting.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output/texts.h"

namespace {

read_path path_setting()
{
    const char* setting = std::getenv("TALLYX_IO");
    if (!setting || !*setting || std::strcmp(setting, "ring") == 0) return read_path::ring;
    if (std::strcmp(setting, "read") == 0) return read_path::blocking;
    warn_unknown_read_path(setting);
    return read_path::ring;
}

// A decimal number of files, with nothing else around it; large ones are capped.
bool parse_file_count(const char* text, long long& count)
{
    if (*text == '\0') return false;
    long long value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        if (value < 1000000000LL) value = value * 10 + (*c - '0');
    }
    count = value;
    return true;
}

}  // namespace

read_choice read_path_setting()
{
    read_choice choice;
    choice.path = path_setting();
    if (const char* setting = std::getenv("TALLYX_RING_AFTER")) {
        if (!parse_file_count(setting, choice.files_before_ring)) {
            choice.files_before_ring = read_choice{}.files_before_ring;
            warn_bad_ring_after(setting, choice.files_before_ring);
        }
    }
    return choice;
}
