#include "listing_queue.h"

#include <algorithm>
#include <new>

#include "platform/exception_reserve.h"

namespace {

// The heap's order: the node the walk comes to first on top.
bool comes_later(const std::shared_ptr<listing_node>& a, const std::shared_ptr<listing_node>& b)
{
    return walk_order_less(b->place, a->place);
}

long long names_of(const listing_node& node)
{
    return static_cast<long long>(node.files.size() + node.subdirectories.size());
}

// The node the walk comes to first that nobody has taken yet, or nullptr.
std::shared_ptr<listing_node> take_waiting_node(listing_queue& queue)
{
    std::lock_guard<std::mutex> held(queue.lock);
    if (!room_ahead(queue)) {
        queue.heap.clear();
        queue.waiting.store(0);
        return nullptr;
    }
    while (!queue.heap.empty()) {
        std::pop_heap(queue.heap.begin(), queue.heap.end(), comes_later);
        std::shared_ptr<listing_node> node = std::move(queue.heap.back());
        queue.heap.pop_back();
        queue.waiting.fetch_sub(1);
        if (take_listing(*node)) return node;
    }
    return nullptr;
}

}  // namespace

bool add_listings(listing_queue& queue, const listing_nodes& nodes)
{
    std::lock_guard<std::mutex> held(queue.lock);
    if (queue.closed) return false;
    bool added = false;
    try {
        for (const std::shared_ptr<listing_node>& node : nodes) {
            queue.heap.push_back(node);  // may throw: the count stays that of the heap
            std::push_heap(queue.heap.begin(), queue.heap.end(), comes_later);
            // Sequentially consistent, with a sleeping lister's wait condition.
            queue.waiting.fetch_add(1);
            added = true;
        }
    } catch (const std::bad_alloc&) {
        // What was not added, the walk lists itself.
        renew_exception_reserve();
    }
    return added;
}

std::shared_ptr<listing_node> take_listing_job(listing_queue& queue)
{
    if (!listing_for_a_lister(queue)) return nullptr;
    if (queue.listers.fetch_add(1) >= queue.max_listers) {
        queue.listers.fetch_sub(1);
        return nullptr;
    }
    std::shared_ptr<listing_node> node = take_waiting_node(queue);
    if (!node) queue.listers.fetch_sub(1);
    return node;
}

void listing_finished(listing_queue& queue) { queue.listers.fetch_sub(1); }

bool list_node(listing_queue& queue, listing_node& node)
{
    // A descriptor to keep the directory held, while the bound leaves one.
    const bool keep = queue.directories_ahead.fetch_add(1) < queue.max_directories_ahead;
    if (!list_ahead(queue.base, node, queue.ignore, keep, true, queue.choice)) {
        queue.directories_ahead.fetch_sub(1);
        return false;
    }
    if (!node.directory) queue.directories_ahead.fetch_sub(1);
    queue.names_ahead.fetch_add(names_of(node));
    return true;
}

platform_directory* take_listed_directory(listing_queue& queue, listing_node& node)
{
    platform_directory* const directory = node.directory;
    node.directory = nullptr;
    if (directory) queue.directories_ahead.fetch_sub(1);
    return directory;
}

void count_come_to(listing_queue& queue, const listing_node& node) { queue.names_ahead.fetch_sub(names_of(node)); }

void close_listings(listing_queue& queue)
{
    std::lock_guard<std::mutex> held(queue.lock);
    queue.heap.clear();
    queue.waiting.store(0);
    queue.closed = true;
}
