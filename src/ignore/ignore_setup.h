// What the run leaves out of the walk: git's ignore rules (TALLYX_IGNORE=git)
// and the run's own exclusions (TALLYX_EXCLUDE), as settings give them, and
// the rules found when the walk enters the start directory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ignore_list.h"

// An ignore list in effect in a directory: its patterns, and where the path
// from the list's own directory begins in a path from the top.
struct rules_entry {
    std::shared_ptr<const ignore_list> list;
    std::size_t offset = 0;
};

// The lists in effect in a directory, the weakest first: the user's
// excludes file, the repository's, then one for each directory from the top
// of the repository down that has an ignore file (the exclusions of the run
// come right after the start directory's). Shared by every directory below
// that adds none.
struct directory_rules {
    std::vector<rules_entry> lists;
};
using shared_rules = std::shared_ptr<const directory_rules>;

struct ignore_setup {
    bool git = false;                           // TALLYX_IGNORE=git
    std::vector<std::string> exclude_patterns;  // TALLYX_EXCLUDE, one item each, as given
    bool fold_case = false;                     // as git matches names on this system
    // Found when the walk enters the start directory. Paths are from the top
    // of the start directory's repository, or from the start directory when
    // it is in none.
    std::shared_ptr<const ignore_list> exclude;  // the exclusions, compiled
    std::shared_ptr<const ignore_list> global;   // the user's excludes file
    std::string start_path;                      // the start directory's path: names joined by '/'
    shared_rules above_start;                    // in effect for the start directory's entries before its own
};

inline bool leaves_anything_out(const ignore_setup& setup) { return setup.git || !setup.exclude_patterns.empty(); }

// Where a list of the directory at this path begins its paths: past the
// directory's path and its slash.
inline std::size_t path_offset(const std::string& directory_path)
{
    return directory_path.empty() ? 0 : directory_path.size() + 1;
}
