// The command line's extensions, made ready for choosing a directory's files
// by them: folded to lower case, with a mask of the lengths there are, so
// that a name is taken or passed over with no string made and, for most
// names, no comparison at all. A name is taken when the text after its last
// dot is one of them in any ASCII case, as the extension set orders them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run_options.h"

struct extension_lookup {
    std::vector<std::string> folded;  // each extension, in lower case
    std::uint64_t lengths = 0;        // bit n: an extension of n bytes; longer ones in long_lengths
    bool long_lengths = false;        // an extension of 64 bytes or more
};

extension_lookup make_extension_lookup(const extension_set& extensions);

// Whether the name's text after its last dot is one of the extensions.
bool takes_name(const extension_lookup& lookup, const std::string& name);
