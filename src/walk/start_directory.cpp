#include "start_directory.h"

#include <cstdio>

#include "directory_listing.h"
#include "file_selection.h"
#include "platform/platform.h"
#include "subdirectory_walk.h"

bool process_start_directory(const std::optional<std::string>& start_directory)
{
    name_set files, subdirectories;
    std::string label;
    int error = 0;
    if (start_directory && !start_directory->empty()) {
        if (!platform_change_directory(start_directory->c_str(), error)) {
            std::printf("Can't change directory to %s\n", start_directory->c_str());
            return false;
        }
        label = *start_directory;
    } else if (!platform_current_directory(label, error)) {
        label.assign(1, '.');  // the current directory cannot be named
    }
    scan_directory(files, subdirectories);
    process_files(label, files);
    return options.recursive ? walk_subdirectories(subdirectories) : true;
}
