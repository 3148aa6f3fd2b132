/*
 * Joins the extensions into one readable phrase and prints it; an empty list gives an empty
 * phrase.
 */
#include "extension_list.h"

#include <cstdio>

#include "output/report_output.h"

std::string extension_list_text(const std::vector<std::string>& extensions)
{
    std::string text;
    std::size_t index = 0;
    for (const std::string& extension : extensions) {
        ++index;
        // index counts from 1, so it equals the size at the last extension, which alone gets " and
        // ".
        if (index > 1) text += index == extensions.size() ? " and " : ", ";
        text += '.';
        text += extension;
    }
    return text;
}

void print_extension_list(const std::vector<std::string>& extensions)
{
    print_out("Processing files with extensions %s\n\n", extension_list_text(extensions).c_str());
}
