/*
 * Maps an environment setting to a read path; an unknown value draws a warning and falls back to
 * the ring.
 */
#include "read_path_setting.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output/texts.h"

read_path read_path_setting()
{
    const char* setting = std::getenv("TALLYX_IO");
    if (!setting || !*setting || std::strcmp(setting, "ring") == 0) return read_path::ring;
    if (std::strcmp(setting, "read") == 0) return read_path::blocking;
    warn_unknown_read_path(setting);
    return read_path::ring;
}
