// The settings that leave things out of the walk: TALLYX_IGNORE (git's
// ignore rules, or none), TALLYX_EXCLUDE (patterns of the run's own, split
// at commas that no backslash escapes) and TALLYX_KEEP_GOING (a directory
// that cannot be entered does not end the run).
#pragma once

#include <string>
#include <vector>

#include "ignore/ignore_setup.h"

// The items of a TALLYX_EXCLUDE value: `\,` is a comma within one; every
// other backslash stays, for the pattern to read.
std::vector<std::string> exclude_items(const std::string& setting);

// The ignore rules and exclusions the environment asks for.
ignore_setup ignore_settings();

// Whether the walk goes on past a directory it cannot enter.
bool keep_going_setting();
