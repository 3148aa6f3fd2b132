#include "directory_names.h"

#include <algorithm>
#include <cstdint>

namespace {

// A name's first 8 bytes as a number that orders as the bytes do (names
// hold no NUL, so a shorter name's zeros put it first), and its place.
struct keyed_name {
    std::uint64_t key;
    std::uint32_t index;
};

std::uint64_t order_key(const std::string& name)
{
    std::uint64_t key = 0;
    const std::size_t length = name.size() < 8 ? name.size() : 8;
    for (std::size_t i = 0; i < length; ++i) key |= std::uint64_t{static_cast<unsigned char>(name[i])} << (56 - 8 * i);
    return key;
}

}  // namespace

void sort_names(name_set& names)
{
    // Sorted by their keys, and by the rest of their bytes only where the
    // keys are equal: comparing and moving whole strings cost the walk a
    // fifth of its time on directories of many names.
    if (names.size() < 2) return;
    std::vector<keyed_name> keyed(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) keyed[i] = {order_key(names[i]), static_cast<std::uint32_t>(i)};
    std::sort(keyed.begin(), keyed.end(), [&](const keyed_name& a, const keyed_name& b) {
        if (a.key != b.key) return a.key < b.key;
        return byte_order_less{}(names[a.index], names[b.index]);
    });
    name_set sorted;
    sorted.reserve(names.size());
    for (const keyed_name& name : keyed)
        if (sorted.empty() || sorted.back() != names[name.index]) sorted.push_back(std::move(names[name.index]));
    names.swap(sorted);
}

bool gather_names(directory_listing* listing, name_set& files, name_set& subdirectories)
{
    std::string name;
    entry_kind kind;
    while (platform_next_entry(listing, name, kind)) {
        if (name.empty()) continue;
        if (kind == entry_kind::directory) {
            if (name != "." && name != "..") subdirectories.push_back(name);
        } else if (kind == entry_kind::file) {
            files.push_back(name);
        }
    }
    if (platform_listing_failed(listing)) {
        name_set().swap(files);
        name_set().swap(subdirectories);
        return false;
    }
    sort_names(files);
    sort_names(subdirectories);
    return true;
}
