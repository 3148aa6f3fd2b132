// The command line's extensions, made ready for finding a name's among them:
// folded to lower case, with a mask of the lengths there are, so that a name
// is placed or passed over with no string made and, for most names, no
// comparison at all. A name's extension is the text after its last dot, in
// any ASCII case. The walk chooses files by it, the report adds each file
// to its extension's totals by it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct extension_lookup {
    std::vector<std::string> folded;  // each extension, in lower case, in the order given
    std::uint64_t lengths = 0;        // bit n: an extension of n bytes; longer ones in long_lengths
    bool long_lengths = false;        // an extension of 64 bytes or more
};

// The extensions, none the same as another in ASCII case.
extension_lookup make_extension_lookup(const std::vector<std::string>& extensions);

// The index of the name's extension among them, or -1.
int extension_index(const extension_lookup& lookup, const std::string& name);

// Whether the name's extension is one of them.
inline bool takes_name(const extension_lookup& lookup, const std::string& name)
{
    return extension_index(lookup, name) >= 0;
}
