// Directories listed ahead of the walk. The walk lists and sorts every
// directory it takes up, on the one thread that the whole run waits for;
// while it counts a directory's files and goes down its first subdirectory,
// the counting threads list the directories it will come to, each by its
// path from the start directory, and the walk takes their lists when it
// comes there. The walk still enters each directory itself (that decides
// whether it can be entered) and holds it itself; a directory that could not
// be listed ahead, for any reason, the walk lists itself as it would without,
// so that what the report says does not depend on listing ahead.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ignore/directory_rules.h"
#include "platform/platform.h"
#include "reading/directory_names.h"

enum listing_state : int {
    LISTING_WAITING,    // nobody has taken it
    LISTING_TAKEN,      // a counting thread lists it, or the walk took it to list itself
    LISTING_OPENING,    // its counting thread opens it: that is the start of a try at listing it
    LISTING_READING,    // its counting thread has opened it and reads it: the walk waits for the outcome
    LISTING_DONE,       // listed ahead: its lists are there
    LISTING_FAILED,     // its counting thread's try failed: the walk makes one more
    LISTING_ABANDONED,  // the walk came before its counting thread began, and lists it itself
    // The walk came while its counting thread was still opening it (an open
    // may wait long): that try counts as failed, and the walk makes one more.
    LISTING_ABANDONED_OPENING,
};

// Which of a directory's files the run counts: a lister keeps only those
// of the files it lists, so that the walk need not look at each name.
struct file_choice {
    bool (*takes)(const void* context, const std::string& name) = nullptr;  // none: every file
    const void* context = nullptr;
};

// A directory below the start directory, to be listed ahead.
struct listing_node {
    std::string path;                  // from the start directory, names joined by '/'
    std::vector<std::uint32_t> place;  // its index among its siblings, and theirs of each directory above
    std::atomic<int> state{LISTING_WAITING};
    // The ignore rules in effect in the directory above it, and, once it is
    // listed, in itself (none where the run leaves nothing out).
    shared_rules above;
    // Once it is done, read only after seeing the state (acquire):
    shared_rules rules;
    name_set files, subdirectories;  // without what the ignore rules leave out
    bool files_chosen = false;       // files holds only those the run counts
    int failure = 0;                 // once failed: why its lister's try failed (EIO for the reading of its entries)
    // A node for each subdirectory, in the same order, when its lister made
    // them; empty when it made none (the walk then may).
    std::vector<std::shared_ptr<listing_node>> below;
    // The directory as its lister held it, kept for the walk to hold in its
    // turn, so that it is opened once; none when there was no descriptor to
    // spare for it. Closed with the node when the walk does not take it.
    platform_directory* directory = nullptr;

    listing_node() = default;
    listing_node(const listing_node&) = delete;
    listing_node& operator=(const listing_node&) = delete;
    ~listing_node();
};

using listing_nodes = std::vector<std::shared_ptr<listing_node>>;

// What the walk finds of a node it has come to (or none): listed, its lists
// and directory the walk's; or failed, which counts as one try of listing it.
inline bool listed_ahead(const listing_node* node) { return node && node->state.load() == LISTING_DONE; }
// Whether a counting thread's try at listing the node failed: that was the
// first try, and the walk makes one more.
inline bool failed_ahead(const listing_node* node)
{
    if (!node) return false;
    const int state = node->state.load();
    return state == LISTING_FAILED || state == LISTING_ABANDONED_OPENING;
}

// Why the first try failed, of a node that failed_ahead says failed: an
// error of no lack of descriptors or memory where the walk did not wait for it.
inline int failure_ahead(const listing_node* node)
{
    return node->state.load() == LISTING_FAILED ? node->failure : EIO;
}

// Whether a comes before b in the walk: depth first, in name order.
bool walk_order_less(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b);

// How deep below the start directory nodes are made. A node holds the nodes
// below it, and freeing one frees those recursively: the bound keeps that
// recursion shallow on any thread's stack. The walk lists deeper ones itself.
constexpr std::size_t max_listing_depth = 64;

// A node for each subdirectory of the directory at parent_path and
// parent_place (both empty for the start directory), in the same order,
// under the rules in effect there; none below max_listing_depth. Throws
// std::bad_alloc.
listing_nodes nodes_below(const std::string& parent_path, const std::vector<std::uint32_t>& parent_place,
                          const name_set& subdirectories, const shared_rules& rules = nullptr);

// Takes a waiting node for the caller to list; false when somebody has
// taken it already.
bool take_listing(listing_node& node);

// Lists a taken node from base, the held start directory, into its lists,
// leaving out what the run's ignore rules do (none where ignore is null)
// and, with a choice of files, the files the run does not count;
// false on any failure, memory included, its lists then empty and its
// failure the error of the step that failed. With
// keep_directory, the node keeps the directory held when it is listed.
// With claim, the node is moved from taken to opening just before the
// directory is opened, and to reading once it is open; nothing is opened
// where the walk has abandoned it, nor read where the walk came during the
// open (false then); else no state is set.
bool list_ahead(const platform_directory* base, listing_node& node, const ignore_setup* ignore = nullptr,
                bool keep_directory = false, bool claim = false, const file_choice& choice = {});
