// The line that names the extensions to be counted.
#pragma once

#include <string>
#include <vector>

// The extensions in their order, each after a dot: .c, .cpp and .h.
std::string extension_list_text(const std::vector<std::string>& extensions);

// "Processing files with extensions" and the list.
void print_extension_list(const std::vector<std::string>& extensions);
