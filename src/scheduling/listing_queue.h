// The directories waiting to be listed ahead of the walk: a heap with the
// one the walk comes to first on top, so that what the walk needs next is
// listed first, not what was added last. Any thread adds to it and takes
// from it. It keeps its own bound: the names in nodes listed and not yet come
// to by the walk. At the bound, nothing more is taken to be listed (the walk
// lists those itself), so that the walk never holds more than the bound and
// one directory for each lister.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "listing_ahead.h"
#include "platform/platform.h"

struct listing_queue {
    std::mutex lock;
    listing_nodes heap;           // under lock
    std::atomic<int> waiting{0};  // nodes in the heap, changed under lock
    bool closed = false;          // under lock: nothing more is added
    // The start directory, that nodes are listed from: held while there may be listers.
    platform_directory* base = nullptr;
    // What the run leaves out of every listing, or none.
    const ignore_setup* ignore = nullptr;
    file_choice choice;  // the files the run counts, of those listed
    std::atomic<long long> names_ahead{0};
    long long max_names_ahead = 1 << 16;  // some 4 MiB of names, 16 windows of files
    // Directories that nodes listed ahead keep held for the walk, and their
    // bound: the descriptors the report leaves for them.
    std::atomic<int> directories_ahead{0};
    int max_directories_ahead = 0;
    // Listers at work, and their bound: with every idle worker listing, the
    // listers hold up the walk more than they help it.
    std::atomic<int> listers{0};
    int max_listers = 4;
};

// Whether a node waits that a lister may take now.
inline bool listing_for_a_lister(const listing_queue& queue)
{
    return queue.waiting.load() > 0 && queue.listers.load() < queue.max_listers;
}

// Whether the names listed ahead leave room for more.
inline bool room_ahead(const listing_queue& queue) { return queue.names_ahead.load() < queue.max_names_ahead; }

// Adds nodes to be listed, in walk order with those waiting; false when none
// was added (the queue is closed, or there were none). Should memory run
// short, those added so far stay, and the walk lists the rest itself.
bool add_listings(listing_queue& queue, const listing_nodes& nodes);

// Takes the next node to list ahead, or nullptr when there is none, or when
// as many listers as the bound allows are at work already. A node that the
// walk took for itself meanwhile is dropped; so is every node while the names
// listed ahead are at their bound. A taken node makes the caller a lister,
// until it calls listing_finished.
std::shared_ptr<listing_node> take_listing_job(listing_queue& queue);
void listing_finished(listing_queue& queue);

// Lists a taken node from the base; true when listed, its names then counted
// toward the bound.
bool list_node(listing_queue& queue, listing_node& node);

// The walk has taken the lists of a node listed ahead: they no longer count
// toward the bound.
void count_come_to(listing_queue& queue, const listing_node& node);

// The directory a node listed ahead kept held, now the caller's to hold, or
// nullptr when it kept none.
platform_directory* take_listed_directory(listing_queue& queue, listing_node& node);

// Drops every waiting node and adds none from now on, for the listers to end.
void close_listings(listing_queue& queue);
