/*
 * Joins the extensions into one phrase and prints it.
 */
#include "extension_list.h"

#include <cstdio>

#include "pipeline/report_output.h"

std::string extension_list_text(const extension_set& set)
{
    std::string text;
    std::size_t index = 0;
    for (const std::string& extension : set) {
        ++index;
        // Of three, the second follows a comma and the third "and"; of two, the second follows
        // "and".
        if (index > 1) text += index == set.size() ? " and " : ", ";
        text += '.';
        text += extension;
    }
    return text;
}

void print_extension_list(const char* format, const extension_set& set)
{
    print_out(format, extension_list_text(set).c_str());
}
