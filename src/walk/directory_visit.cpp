#include "directory_visit.h"

#include <new>
#include <utility>

#include "directory_listing.h"
#include "file_selection.h"
#include "ignore/directory_rules.h"
#include "platform/exception_reserve.h"

namespace {

// The directory that the walk has entered, held, and its lists: those of
// its node listed ahead where there is one (its files chosen, where its
// lister chose them), else its own listing. With threads to list ahead,
// nodes are made for subdirectories that have none.
platform_directory* hold_and_list_directory(const walk_context& walk, const walk_position& position,
                                            listing_node* ahead, const shared_rules& above, name_set& files,
                                            bool& chosen, subdirectory_lists& lists)
{
    report_queue& report = walk.report;
    platform_directory* directory = nullptr;
    if (listed_ahead(ahead)) {
        // A directory that could not be held counts as empty, listed ahead or not.
        directory = hold_walk_directory(report, ahead);
        if (directory) {
            files = std::move(ahead->files);
            chosen = ahead->files_chosen;
            lists.names = std::move(ahead->subdirectories);
            lists.below = std::move(ahead->below);
            lists.rules = std::move(ahead->rules);
        }
    } else {
        directory = hold_and_list(report, ahead, files, lists.names);
        if (directory)
            lists.rules = apply_ignore_rules(walk.ignore, above, directory, position.path, files, lists.names);
    }
    if (!walk.options.recursive || lists.names.empty() || !lists.below.empty() || !lists_ahead(report))
        return directory;
    try {
        lists.below = nodes_below(position.path, position.place, lists.names, lists.rules);
        hand_over_listings(report, lists.below);
    } catch (const std::bad_alloc&) {
        // Whatever has no node, or was not handed over, the walk lists itself.
        renew_exception_reserve();
    }
    return directory;
}

}  // namespace

void process_directory(const walk_context& walk, const std::string& label, const walk_position& position,
                       listing_node* ahead, const shared_rules& above, subdirectory_lists& lists)
{
    name_set files;
    bool chosen = false;
    platform_directory* const directory = hold_and_list_directory(walk, position, ahead, above, files, chosen, lists);
    process_files(walk, label, position.components, directory, files, chosen);
    release_directory(walk.report, directory);
}
