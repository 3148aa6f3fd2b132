#include "directory_listing.h"

#include "platform/platform.h"

platform_directory* hold_current_directory(report_queue& report)
{
    make_room_for_directory(report);
    int error = 0;
    platform_directory* directory = platform_open_current_directory(error);
    if (!directory && platform_out_of_descriptors(error)) {
        write_everything(report);
        directory = platform_open_current_directory(error);
    }
    return directory;
}

bool scan_directory(const platform_directory* directory, name_set& files, name_set& subdirectories,
                    report_queue& report)
{
    files.clear();
    subdirectories.clear();
    if (!directory) return false;
    int error = 0;
    directory_listing* listing = platform_open_listing(directory, error);
    if (!listing && platform_out_of_descriptors(error)) {
        write_everything(report);
        listing = platform_open_listing(directory, error);
    }
    if (!listing) return false;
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

void release_directory(report_queue& report, platform_directory* directory)
{
    if (directory) report_directory_done(report, directory);
}
