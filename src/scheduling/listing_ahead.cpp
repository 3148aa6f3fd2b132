#include "listing_ahead.h"

#include <cerrno>
#include <new>

#include "platform/exception_reserve.h"

listing_node::~listing_node() { platform_close_directory(directory); }

bool walk_order_less(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    // A directory comes before those below it, whose places its own begins.
    return a < b;
}

listing_nodes nodes_below(const std::string& parent_path, const std::vector<std::uint32_t>& parent_place,
                          const name_set& subdirectories, const shared_rules& rules)
{
    listing_nodes nodes;
    if (parent_place.size() >= max_listing_depth) return nodes;
    nodes.reserve(subdirectories.size());
    for (std::size_t i = 0; i < subdirectories.size(); ++i) {
        auto node = std::make_shared<listing_node>();
        node->path = parent_path.empty() ? subdirectories[i] : parent_path + '/' + subdirectories[i];
        node->place = parent_place;
        node->place.push_back(static_cast<std::uint32_t>(i));
        node->above = rules;
        nodes.push_back(std::move(node));
    }
    return nodes;
}

bool take_listing(listing_node& node)
{
    int waiting = LISTING_WAITING;
    return node.state.compare_exchange_strong(waiting, LISTING_TAKEN);
}

bool list_ahead(const platform_directory* base, listing_node& node, const ignore_setup* ignore, bool keep_directory,
                bool claim, const file_choice& choice)
{
    int error = 0;
    platform_directory* directory = nullptr;
    directory_listing* listing = nullptr;
    bool listed = false;
    try {  // a worker's thread must not end in an exception: out of memory, the walk lists it
        // Claimed before the directory's open, which is the start of the try;
        // a walk that comes during the open counts it as failed and lists the
        // directory itself; past it, the walk waits for the outcome.
        int taken = LISTING_TAKEN;
        const bool claimed = !claim || node.state.compare_exchange_strong(taken, LISTING_OPENING);
        if (claimed) directory = platform_hold_directory_below(base, node.path, error);
        int opening = LISTING_OPENING;
        if (directory && (!claim || node.state.compare_exchange_strong(opening, LISTING_READING)))
            listing = platform_open_listing(directory, error);
        if (listing) {
            listed = gather_names(listing, node.files, node.subdirectories);
            if (!listed) error = EIO;  // the reading of its entries
        }
        if (listed && ignore)
            node.rules = apply_ignore_rules(*ignore, node.above, directory, node.path, node.files, node.subdirectories);
        if (listed && choice.takes) {
            std::erase_if(node.files, [&](const std::string& name) { return !choice.takes(choice.context, name); });
            node.files_chosen = true;
        }
    } catch (const std::bad_alloc&) {
        listed = false;
        error = ENOMEM;
        name_set().swap(node.files);
        name_set().swap(node.subdirectories);
        renew_exception_reserve();
    }
    if (listing) platform_close_listing(listing);
    // Read by the walk once it sees the node failed, which this thread says after.
    if (!listed) node.failure = error ? error : EIO;
    if (listed && keep_directory)
        node.directory = directory;
    else
        platform_close_directory(directory);
    return listed;
}
