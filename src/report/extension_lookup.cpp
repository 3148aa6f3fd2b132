/*
 * Folds the extensions once, up front, so that a lookup goes from the last dot through the length
 * mask to a byte comparison that folds the name as it reads.
 */
#include "extension_lookup.h"

namespace {

unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

// Reads folded.size() bytes of text, so the caller compares lengths first.
bool same_folded(const char* text, const std::string& folded)
{
    for (std::size_t i = 0; i < folded.size(); ++i)
        if (fold(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(folded[i])) return false;
    return true;
}

}  // namespace

extension_lookup make_extension_lookup(const std::vector<std::string>& extensions)
{
    extension_lookup lookup;
    for (const std::string& extension : extensions) {
        std::string folded = extension;
        for (char& c : folded) c = static_cast<char>(fold(static_cast<unsigned char>(c)));
        // Shifting a 64-bit value by 64 or more is undefined, so those lengths share one flag.
        if (folded.size() < 64)
            lookup.lengths |= std::uint64_t{1} << folded.size();
        else
            lookup.long_lengths = true;
        lookup.folded.push_back(std::move(folded));
    }
    return lookup;
}

int extension_index(const extension_lookup& lookup, const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return -1;
    const char* const extension = name.data() + dot + 1;
    const std::size_t length = name.size() - dot - 1;
    // "a.tar.GZ" has length 2 and tests bit 2; a name ending in its dot has length 0 and tests bit
    // 0.
    if (length < 64 ? !(lookup.lengths >> length & 1) : !lookup.long_lengths) return -1;
    for (std::size_t i = 0; i < lookup.folded.size(); ++i)
        if (lookup.folded[i].size() == length && same_folded(extension, lookup.folded[i])) return static_cast<int>(i);
    return -1;
}
