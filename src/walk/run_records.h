// The records that the whole run shares: the options, the extensions to
// count, the name sets of a directory listing, and the line counters of one
// file and of the run.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>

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

// Unsigned byte order; a common prefix puts the shorter name first.
struct byte_order_less {
    bool operator()(const std::string& a, const std::string& b) const
    {
        const int order = std::memcmp(a.data(), b.data(), a.size() < b.size() ? a.size() : b.size());
        return order != 0 ? order < 0 : a.size() < b.size();
    }
};

// Bare directory entry names.
using name_set = std::set<std::string, byte_order_less>;

// Counters are 64-bit so that no count wraps, however large the tree.
using line_count = std::int64_t;

struct line_tally {
    line_count total = 0;
    line_count code = 0;
    line_count commented = 0;
    line_count cpp_comment = 0;
    line_count c_comment = 0;
    line_count empty = 0;
    line_count brace = 0;
};

struct run_totals {
    line_count files = 0;
    line_count directories = 1;  // the start directory
    line_tally lines;
};
