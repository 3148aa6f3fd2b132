// The verbose table of one directory: a header, a row per counted file.
#pragma once

#include <string>

#include "line_tally.h"

void print_table_header(const std::string& label);
void print_table_row(const line_tally& tally, const std::string& name);
