// One directory of the walk, from holding it to handing it back: its lists,
// its chosen files counted, and its subdirectories for the walk to go on to.
#pragma once

#include "walk_context.h"
#include "walk_position.h"

// A directory's subdirectories in byte order, with their nodes to list ahead
// where there are any, and the ignore rules in effect in the directory.
struct subdirectory_lists {
    name_set names;
    listing_nodes below;
    shared_rules rules;
};

// The directory the walk is in, at `position`: holds it, lists it (or takes
// the lists of its node listed ahead, `ahead`, which the walk has come to,
// and the directory it kept held), leaves out what the ignore rules do
// (given those in effect in the directory above, `above`), counts its chosen
// files under the label and hands it back to the report. Its subdirectories
// go to `lists` (empty when it cannot be held or listed).
void process_directory(const walk_context& walk, const std::string& label, const walk_position& position,
                       listing_node* ahead, const shared_rules& above, subdirectory_lists& lists);
