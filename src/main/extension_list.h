// The line that names the extensions to be counted.
#pragma once

#include <string>

#include "walk/run_records.h"

// The extensions in set order, each after a dot: .c, .cpp and .h.
std::string extension_list_text(const extension_set& set);

// Prints format with the list text as the argument of its one %s.
void print_extension_list(const char* format, const extension_set& set);
