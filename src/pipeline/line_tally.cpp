/*
 * Turns line tokens into counters by way of a table with a row for each line kind, and sums the
 * tallies of files. A line adds one to the total but may add to several other counters, so these
 * can sum to more than the total.
 */
#include "line_tally.h"

#include "scanner/line_tokens.h"

namespace {

// Which counters each line kind adds to (kinds 1 to 9; 0 is END_OF_INPUT).
struct kind_counts {
    bool code, commented, cpp_comment, c_comment, empty, brace;
};

// Indexed by line kind, so the rows must stay in the order of the kind numbers.
constexpr kind_counts counts_of_kind[10] = {
    {false, false, false, false, false, false},  // END_OF_INPUT
    {false, false, false, false, true, false},   // EMPTY_LINE
    {false, false, false, false, false, true},   // BRACE_LINE
    {true, false, false, false, false, false},   // CODE_LINE
    {false, true, false, true, false, false},    // C_COMMENT_LINE
    {false, true, true, false, false, false},    // CPP_COMMENT_LINE
    {false, true, true, true, false, false},     // BOTH_COMMENTS_LINE
    {true, true, false, true, false, false},     // CODE_C_COMMENT_LINE
    {true, true, true, false, false, false},     // CODE_CPP_COMMENT_LINE
    {true, true, true, true, false, false},      // CODE_BOTH_COMMENTS_LINE
};

}  // namespace

void add_token(line_tally& tally, int token)
{
    const int kind = line_kind(token);
    // Keeps the index inside the table and leaves END_OF_INPUT out of the total.
    if (kind <= 0 || kind > 9) return;
    const kind_counts& c = counts_of_kind[kind];
    tally.total += 1;
    // A bool adds 0 or 1: CODE_CPP_COMMENT_LINE raises total, code, commented and cpp_comment by
    // one each.
    tally.code += c.code;
    tally.commented += c.commented;
    tally.cpp_comment += c.cpp_comment;
    tally.c_comment += c.c_comment;
    tally.empty += c.empty;
    tally.brace += c.brace;
}

void add_tally(line_tally& sum, const line_tally& file)
{
    sum.total += file.total;
    sum.code += file.code;
    sum.commented += file.commented;
    sum.cpp_comment += file.cpp_comment;
    sum.c_comment += file.c_comment;
    sum.empty += file.empty;
    sum.brace += file.brace;
}
