// A second, independent scanner for tests: it interprets the rule list as it
// is written (patterns, start conditions, longest match, lowest rule number on
// ties, anchored rules, catch-all and default rule) over the whole input at
// once, with no automaton. Slow on purpose-built inputs, exact on all. It has
// its own start conditions and end-of-input tokens, written from the design
// by name, and shares nothing with the scanner it checks but the token codes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct reference_outcome {
    std::vector<int> tokens;            // up to and including the first code of 1000 or more
    std::string default_rule_bytes;     // what the default rule writes
    bool ended_inside_literal = false;  // the input ended in one of the four literal conditions
};

reference_outcome reference_scan(std::string_view input);
