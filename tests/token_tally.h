// The tally that a list of line tokens adds up to, as the program counts a file's lines.
#pragma once

#include <vector>

#include "scanner/line_tally.h"
#include "scanner/line_tokens.h"

inline line_tally tally_of_tokens(const std::vector<int>& tokens)
{
    line_kind_counts counts;
    for (int token : tokens)
        if (line_kind(token) > 0 && line_kind(token) < 10) ++counts.of_kind[line_kind(token)];
    return tally_of(counts);
}
