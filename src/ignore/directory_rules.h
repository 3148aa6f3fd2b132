// The rules in effect in one directory, and what they leave out of its
// listing: every directory's lists are those of the directory above it and
// its own ignore file, read once by whoever lists it (the walk, or a counting
// thread that lists it ahead), so that every thread leaves out the same.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ignore_setup.h"
#include "platform/platform.h"

// Whether the entry at full_path (from the top; its name begins at
// name_at) is left out: the strongest list with a matching pattern decides,
// and within it the last such pattern; a `!` pattern keeps it.
bool is_ignored(const directory_rules& rules, std::string_view full_path, std::size_t name_at, bool is_directory);

// Takes out of a held directory's listing (files and subdirectories, in byte
// order) what the run leaves out, given the rules of the directory above it
// (above_start for the start directory) and its path from the start
// directory (names joined by '/', empty for the start directory). Returns the
// rules in effect in the directory, for those below it; nullptr where the
// run leaves nothing out. A directory that holds `.git` is the top of a
// repository of its own, with its own rules; `.git` is never walked.
shared_rules apply_ignore_rules(const ignore_setup& setup, const shared_rules& above,
                                const platform_directory* directory, const std::string& walk_path,
                                std::vector<std::string>& files, std::vector<std::string>& subdirectories);
