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

// From this many names on, the keys are put in order a byte at a time: a
// directory of 200,000 names took the walk 15 ms to sort by comparisons.
constexpr std::size_t least_for_byte_passes = 4096;

// Puts keyed in order of their keys, a byte at a time from the last (each
// pass keeps the order of the one before among equal bytes), skipping the
// bytes that all keys share.
void sort_by_key_bytes(std::vector<keyed_name>& keyed)
{
    std::vector<std::size_t> counts(8 * 256, 0);
    for (const keyed_name& name : keyed)
        for (int byte = 0; byte < 8; ++byte) ++counts[byte * 256 + ((name.key >> (8 * byte)) & 0xff)];
    std::vector<keyed_name> other(keyed.size());
    for (int byte = 0; byte < 8; ++byte) {
        std::size_t* const count = &counts[byte * 256];
        if (count[(keyed.front().key >> (8 * byte)) & 0xff] == keyed.size()) continue;
        std::size_t start = 0;
        for (int value = 0; value < 256; ++value) {
            const std::size_t here = count[value];
            count[value] = start;
            start += here;
        }
        for (const keyed_name& name : keyed) other[count[(name.key >> (8 * byte)) & 0xff]++] = name;
        keyed.swap(other);
    }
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
    const auto before = [&](const keyed_name& a, const keyed_name& b) {
        if (a.key != b.key) return a.key < b.key;
        return byte_order_less{}(names[a.index], names[b.index]);
    };
    if (keyed.size() < least_for_byte_passes) {
        std::sort(keyed.begin(), keyed.end(), before);
    } else {
        sort_by_key_bytes(keyed);
        // Names whose first 8 bytes are the same, by the rest of theirs.
        for (auto run = keyed.begin(); run != keyed.end();) {
            auto end = run + 1;
            while (end != keyed.end() && end->key == run->key) ++end;
            if (end - run > 1) std::sort(run, end, before);
            run = end;
        }
    }
    name_set sorted;
    sorted.reserve(names.size());
    // A repeat has the key of the name before it: only then are the bytes compared.
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        std::string& name = names[keyed[i].index];
        if (i > 0 && keyed[i].key == keyed[i - 1].key && sorted.back() == name) continue;
        sorted.push_back(std::move(name));
    }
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
