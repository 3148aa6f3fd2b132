/*
 * Writes the text report's lines about directories and files, and the same wording for standard
 * error in the two functions that warn. Table rows are laid out by hand rather than by a format:
 * each number goes through put_field, whose gaps and widths have to agree with the columns of
 * print_table_header.
 */
#include "directory_table.h"

#include <charconv>
#include <cstdio>

#include "report_output.h"

void print_table_header(const std::string& label)
{
    print_out("Directory: %s\n\n", label.c_str());
    print_out("   Lines   Code  Commented     (C++/C)  Empty  Brace\n");
    print_out("  ------ ------ ---------- ----------- ------ ------\n");
}

void print_table_end() { print_out("\n"); }

void print_cannot_open(const std::string& name, const char* reason)
{
    print_out("Cannot open file %s (%s)\n", name.c_str(), reason);
}

void print_cannot_enter(const std::string& name) { print_out("Can't change directory to %s\n", name.c_str()); }

void print_not_entered(const std::string& label, const char* reason)
{
    print_out("Can't change directory to %s (%s)\n", label.c_str(), reason);
}

void warn_not_entered(const std::string& label, const char* reason)
{
    // Declared here so that it lives until the line is printed, should the shown name refer to it.
    std::string scratch;
    print_error("Can't change directory to %s (%s)\n", shown_error_name(label, scratch).c_str(), reason);
}

void warn_cannot_enter(const std::string& name)
{
    std::string scratch;
    print_error("Can't change directory to %s\n", shown_error_name(name, scratch).c_str());
}

namespace {

// Text, right-aligned in a field of width (wider text widens it), after gap spaces.
void put_field(std::string& row, std::size_t gap, std::size_t width, const char* text, std::size_t size)
{
    // Compared before subtracting, since both sizes are unsigned: a text wider than its field
    // would otherwise ask for a huge number of spaces.
    row.append(gap + (size < width ? width - size : 0), ' ');
    row.append(text, size);
}

std::size_t decimal(char* at, line_count value)
{
    // The caller provides 24 bytes from at on; no null is written after the digits, so the
    // returned length is the only mark of their end.
    return static_cast<std::size_t>(std::to_chars(at, at + 24, static_cast<long long>(value)).ptr - at);
}

void put_number(std::string& row, std::size_t gap, std::size_t width, line_count value)
{
    char digits[24];
    put_field(row, gap, width, digits, decimal(digits, value));
}

}  // namespace

void lay_out_table_row(const line_tally& tally, const std::string& name, std::string& row)
{
    row.clear();
    put_number(row, 3, 5, tally.total);
    put_number(row, 2, 5, tally.code);
    put_number(row, 6, 5, tally.commented);
    char comments[48];
    // The second number starts at offset 21 at the latest, so its 24 bytes end within the 48.
    // Counts of 12 and 3 give 12/3, which put_field pads with six spaces to ten.
    std::size_t size = decimal(comments, tally.cpp_comment);
    comments[size++] = '/';
    size += decimal(comments + size, tally.c_comment);
    put_field(row, 2, 10, comments, size);
    put_number(row, 2, 5, tally.empty);
    put_number(row, 2, 5, tally.brace);
    row.append(2, ' ');
    // Last and without padding, so that a name of any length moves no column.
    row.append(name);
    row.push_back('\n');
}

void print_table_row(const line_tally& tally, const std::string& name)
{
    // Kept between calls, one for each thread, so that a row can reuse the memory of the one
    // before.
    static thread_local std::string row;
    lay_out_table_row(tally, name, row);
    put_out_text(row.data(), row.size());
}
