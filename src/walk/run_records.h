// The records that the walk shares with the command line: the options, the
// extensions to count, and the name lists of a directory listing. The line
// counters live with the report (pipeline/line_tally.h).
#pragma once

#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct run_options {
    bool verbose = false;
    bool recursive = false;
    std::optional<std::string> start_directory;  // none or empty: the current directory
};

// ASCII case-insensitive order: A to Z folded to lower case, then unsigned byte order.
struct ascii_case_less {
    bool operator()(const std::string& a, const std::string& b) const;
};

// Extensions as typed; the first-typed form of an extension stays.
using extension_set = std::set<std::string, ascii_case_less>;

// Unsigned byte order; a common prefix puts the shorter name first.
struct byte_order_less {
    bool operator()(const std::string& a, const std::string& b) const
    {
        const int order = std::memcmp(a.data(), b.data(), a.size() < b.size() ? a.size() : b.size());
        return order != 0 ? order < 0 : a.size() < b.size();
    }
};

// Bare directory entry names. A listing gathers them as they come and sorts
// them once (sort_names): a tree of names cost the walk a node and a
// rebalancing for every file, on the one thread the whole run waits for.
using name_list = std::vector<std::string>;

// Sorts names in byte order and drops repeats.
void sort_names(name_list& names);
