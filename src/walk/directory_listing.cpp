#include "directory_listing.h"

#include <cerrno>
#include <new>

#include "platform/platform.h"

namespace {

// One open of the directory the walk is in. Out of descriptors a second
// time, after room was made, the walk's position reaches it, holding none.
platform_directory* hold_once(report_queue& report, bool second, int& error)
{
    if (!report.hold_directories && platform_walk_position()) return platform_walk_position();
    make_room_for_directory(report);
    platform_directory* const held = platform_hold_directory(error);
    if (!held && second && platform_out_of_descriptors(error) && platform_walk_position())
        return platform_walk_position();
    return held;
}

// One open of a held directory's listing and one reading of its entries.
bool list_once(const platform_directory* directory, name_set& files, name_set& subdirectories, int& error)
{
    directory_listing* const listing = platform_open_listing(directory, error);
    if (!listing) return false;
    const bool listed = gather_names(listing, files, subdirectories);
    platform_close_listing(listing);
    if (!listed) error = EIO;
    return listed;
}

}  // namespace

platform_directory* hold_walk_directory(report_queue& report, listing_node* listed)
{
    if (!report.hold_directories && platform_walk_position()) return platform_walk_position();
    make_room_for_directory(report);
    if (listed)
        if (platform_directory* const kept = take_listed_directory(report, *listed)) return kept;
    int error = 0;
    platform_directory* const held = open_with_one_more_try(
        report, [](int& error) { return platform_hold_directory(error); }, error);
    // No descriptor to hold it even with every other directory closed: the
    // walk's position reaches it, its files counted while the walk is there.
    if (!held && platform_out_of_descriptors(error)) return platform_walk_position();
    return held;
}

platform_directory* hold_and_list(report_queue& report, const listing_node* ahead, name_set& files,
                                  name_set& subdirectories)
{
    const bool first_failed = failed_ahead(ahead);
    int error = first_failed ? failure_ahead(ahead) : 0;
    for (int tries = first_failed ? 1 : 2; tries > 0; --tries) {
        // The second try, after room is made where want of descriptors or memory failed the first.
        const bool second = error != 0;
        if (second) make_room_to_try_again(report, error);
        error = 0;
        files.clear();
        subdirectories.clear();
        platform_directory* const directory = hold_once(report, second, error);
        if (!directory) continue;
        if (list_once(directory, files, subdirectories, error)) return directory;
        platform_close_directory(directory);
    }
    files.clear();
    subdirectories.clear();
    if (platform_out_of_memory(error)) throw std::bad_alloc();
    return nullptr;
}

void release_directory(report_queue& report, platform_directory* directory)
{
    if (directory) report_directory_done(report, directory);
}
