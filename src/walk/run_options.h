// What the command line asks of the walk: the options and the extensions to
// count.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "reading/directory_names.h"

struct run_options {
    bool verbose = false;
    bool recursive = false;
    std::optional<std::string> start_directory;  // none or empty: the current directory
};

// ASCII case-insensitive order: A to Z folded to lower case, then unsigned byte order.
struct ascii_case_less {
    bool operator()(const std::string& a, const std::string& b) const;
};

// Extensions as typed; the first-typed form of an extension stays.
using extension_set = std::set<std::string, ascii_case_less>;
