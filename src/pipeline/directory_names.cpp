/*
 * Drains an open directory listing into two lists and sorts each once at the end; the listing is
 * not closed here.
 */
#include "directory_names.h"

#include <algorithm>

void sort_names(name_set& names)
{
    std::sort(names.begin(), names.end(), byte_order_less{});
    // unique drops only neighbouring repeats, so the sort must come first: b, a, b becomes a, b,
    // b, then a, b.
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

bool gather_names(directory_listing* listing, name_set& files, name_set& subdirectories)
{
    std::string name;
    entry_kind kind;
    while (platform_next_entry(listing, name, kind)) {
        if (name.empty()) continue;
        if (kind == entry_kind::directory) {
            if (name != "." && name != "..") subdirectories.push_back(name);
        } else if (kind == entry_kind::file) {
            files.push_back(name);
        }
    }
    // The loop also ends on an error, so failure is asked for separately.
    if (platform_listing_failed(listing)) {
        name_set().swap(files);
        name_set().swap(subdirectories);
        return false;
    }
    sort_names(files);
    sort_names(subdirectories);
    return true;
}
