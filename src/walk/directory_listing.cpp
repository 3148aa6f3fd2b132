/*
 * Holds the walk's current directory, lists it into two name sets and hands it back to the report,
 * in that order; the pointer gained first is what the other two steps work on. A null pointer
 * passes through: listing leaves both sets empty and release does nothing.
 */
#include "directory_listing.h"

#include "platform/platform.h"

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

void scan_directory(const platform_directory* directory, name_set& files, name_set& subdirectories,
                    report_queue& report, int tries)
{
    files.clear();
    subdirectories.clear();
    if (!directory) return;
    for (int tried = 0; tried < tries; ++tried) {
        // The same held directory serves each try, so a repeat has to go back to the listing's
        // start.
        if (tried > 0) platform_rewind_listing(directory);
        int error = 0;
        directory_listing* const listing = open_with_one_more_try(
            report, [&](int& error) { return platform_open_listing(directory, error); }, error);
        // A failed open uses up a try; with tries at 1, both sets stay empty.
        if (!listing) continue;
        const bool listed = gather_names(listing, files, subdirectories);
        platform_close_listing(listing);
        if (listed) return;
    }
}

void release_directory(report_queue& report, platform_directory* directory)
{
    if (directory) report_directory_done(report, directory);
}
