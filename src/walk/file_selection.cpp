#include "file_selection.h"

#include <cstdio>

#include "directory_table.h"
#include "line_counting.h"

bool extension_of(const std::string& name, std::string& extension)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    extension.assign(name, dot + 1, std::string::npos);
    return true;
}

void process_files(const std::string& label, const name_set& files)
{
    bool header_printed = false;
    std::string extension;
    for (const std::string& name : files) {
        if (!extension_of(name, extension) || !extensions.count(extension)) continue;
        if (options.verbose && !header_printed) {
            print_table_header(label);
            header_printed = true;
        }
        count_file(name);
        totals.files += 1;
    }
    if (header_printed) std::printf("\n");
}
