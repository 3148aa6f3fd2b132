#include "directory_listing.h"

#include "platform/platform.h"

bool scan_directory(name_set& files, name_set& subdirectories, report_queue& report)
{
    files.clear();
    subdirectories.clear();
    int error = 0;
    directory_listing* listing;
    while (!(listing = platform_open_listing(error)))
        if (!made_room_to_open(report, error)) return false;
    std::string name;
    entry_kind kind;
    while (platform_next_entry(listing, name, kind)) {
        if (name.empty()) continue;
        if (kind == entry_kind::directory) {
            if (name != "." && name != "..") subdirectories.insert(name);
        } else if (kind == entry_kind::file) {
            files.insert(name);
        }
    }
    platform_close_listing(listing);
    return true;
}
