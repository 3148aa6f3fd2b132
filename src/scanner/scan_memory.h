// Scanning bytes held in memory, with no file and no output: the entry point
// for tests, fuzzing and benchmarks. The input can be handed over in pieces of
// a given size, so that block ends fall inside every kind of match.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class scan_path { plain, fast };

struct scan_outcome {
    std::vector<int> tokens;         // up to and including the first code of 1000 or more
    std::string default_rule_bytes;  // what the default rule would have written
};

// piece_size 0 hands the whole input over at once.
scan_outcome scan_memory(std::string_view input, scan_path path, std::size_t piece_size = 0);
