/*
 * Prints the heading and the rows of a directory's table through print_out, with column widths
 * that the two format strings have to keep in step.
 */
#include "directory_table.h"

#include <cstdio>

#include "report_output.h"

void print_table_header(const std::string& label)
{
    print_out("Directory: %s\n\n", label.c_str());
    print_out("   Lines   Code  Commented     (C++/C)  Empty  Brace\n");
    print_out("  ------ ------ ---------- ----------- ------ ------\n");
}

void print_table_row(const line_tally& tally, const std::string& name)
{
    // Two 64-bit numbers of at most 20 characters, the slash and the terminator need 42 bytes, so
    // 48 hold any pair. Counts 3 and 1 give "3/1".
    char comments[48];
    std::snprintf(comments, sizeof comments, "%lld/%lld", static_cast<long long>(tally.cpp_comment),
                  static_cast<long long>(tally.c_comment));
    print_out("   %5lld  %5lld      %5lld  %10s  %5lld  %5lld  %s\n", static_cast<long long>(tally.total),
              static_cast<long long>(tally.code), static_cast<long long>(tally.commented), comments,
              static_cast<long long>(tally.empty), static_cast<long long>(tally.brace), name.c_str());
}
