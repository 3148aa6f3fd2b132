// Parts of files handed to the counting pool in the tests, as the report
// makes them: per_part files each, their names pointing into the part.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "scheduling/file_part.h"

inline std::vector<std::unique_ptr<file_part>> parts_of(const platform_directory* directory,
                                                        const std::vector<std::string>& names, std::size_t per_part)
{
    std::vector<std::unique_ptr<file_part>> parts;
    for (std::size_t begin = 0; begin < names.size(); begin += per_part) {
        auto part = std::make_unique<file_part>();
        part->count = std::min(per_part, names.size() - begin);
        part->names.assign(names.begin() + static_cast<std::ptrdiff_t>(begin),
                           names.begin() + static_cast<std::ptrdiff_t>(begin + part->count));
        part->files = std::make_unique<file_job[]>(part->count);
        part->directory = directory;
        for (std::size_t i = 0; i < part->count; ++i) {
            part->files[i].directory = directory;
            part->files[i].name = part->names[i].c_str();
            part->files[i].part = part.get();
        }
        parts.push_back(std::move(part));
    }
    return parts;
}
