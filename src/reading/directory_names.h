// The names a directory listing gives, gathered into files and
// subdirectories and put in byte order: the same on the walk's thread and on
// a counting thread that lists a directory ahead of the walk.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

// Unsigned byte order; a common prefix puts the shorter name first.
struct byte_order_less {
    bool operator()(const std::string& a, const std::string& b) const
    {
        const int order = std::memcmp(a.data(), b.data(), a.size() < b.size() ? a.size() : b.size());
        return order != 0 ? order < 0 : a.size() < b.size();
    }
};

// Bare directory entry names, each held once, in byte order: an ordered set
// kept as a sorted vector. A listing gathers the names as they come and sorts
// them once (sort_names): a tree of names cost the walk a node and a
// rebalancing for every file, on the one thread the whole run waits for.
using name_set = std::vector<std::string>;

// Sorts names in byte order and drops repeats.
void sort_names(name_set& names);

// Reads the listing to its end into both lists, each sorted: regular files
// (and links to them) into files, subdirectories but "." and ".." into
// subdirectories. Special files and links to directories go into neither.
// False, both lists then empty, when reading the listing failed on the way.
bool gather_names(directory_listing* listing, name_set& files, name_set& subdirectories);
