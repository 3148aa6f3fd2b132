// The text report's lines about directories and files: the verbose table of
// one directory (a header, a row per counted file, an empty line at its end)
// and the lines for a file that cannot be opened or a directory that cannot
// be entered.
#pragma once

#include <string>

#include "scanner/line_tally.h"

void print_table_header(const std::string& label);
void print_table_row(const line_tally& tally, const std::string& name);
void print_table_end();

void print_cannot_open(const std::string& name, const char* reason);
void print_cannot_enter(const std::string& name);
// A directory the walk goes on past: its label and why it could not be entered.
void print_not_entered(const std::string& label, const char* reason);

// The same line on standard error, where standard output holds a JSON
// report; name as it is, shown there as standard error shows names.
void warn_cannot_enter(const std::string& name);
void warn_not_entered(const std::string& label, const char* reason);

// A row as the format "   %5lld  %5lld      %5lld  %10s  %5lld  %5lld  %s\n"
// gives it (the fourth field the text "%lld/%lld" of the C++ and C counts),
// laid out into row, which it replaces: the one thread that writes the
// report lays out a row for every file, faster than the C library formats one.
void lay_out_table_row(const line_tally& tally, const std::string& name, std::string& row);
