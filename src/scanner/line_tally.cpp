#include "line_tally.h"

#include "line_tokens.h"

namespace {

// What one line of each kind adds to a tally (kinds 1 to 9; 0 is END_OF_INPUT).
// Fields: total, code, commented, C++ comment, C comment, empty, brace.
constexpr line_tally line_of_kind[10] = {
    {0, 0, 0, 0, 0, 0, 0},  // END_OF_INPUT
    {1, 0, 0, 0, 0, 1, 0},  // EMPTY_LINE
    {1, 0, 0, 0, 0, 0, 1},  // BRACE_LINE
    {1, 1, 0, 0, 0, 0, 0},  // CODE_LINE
    {1, 0, 1, 0, 1, 0, 0},  // C_COMMENT_LINE
    {1, 0, 1, 1, 0, 0, 0},  // CPP_COMMENT_LINE
    {1, 0, 1, 1, 1, 0, 0},  // BOTH_COMMENTS_LINE
    {1, 1, 1, 0, 1, 0, 0},  // CODE_C_COMMENT_LINE
    {1, 1, 1, 1, 0, 0, 0},  // CODE_CPP_COMMENT_LINE
    {1, 1, 1, 1, 1, 0, 0},  // CODE_BOTH_COMMENTS_LINE
};

// Adds n times a tally: n lines of one kind, or one file's tally once.
void add_lines(line_tally& sum, const line_tally& line, line_count n)
{
    sum.total += n * line.total;
    sum.code += n * line.code;
    sum.commented += n * line.commented;
    sum.cpp_comment += n * line.cpp_comment;
    sum.c_comment += n * line.c_comment;
    sum.empty += n * line.empty;
    sum.brace += n * line.brace;
}

}  // namespace

line_tally tally_of(const line_kind_counts& counts)
{
    line_tally tally;
    for (int kind = 1; kind < 10; ++kind) add_lines(tally, line_of_kind[kind], counts.of_kind[kind]);
    return tally;
}

void add_tally(line_tally& sum, const line_tally& file) { add_lines(sum, file, 1); }
