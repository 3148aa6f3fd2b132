// Where the walk is below the start directory: the directories entered, as
// the report names them. Each name entered is added to the label and the
// path, and taken off again when the walk leaves it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct walk_position {
    std::string label;                    // each name followed by a backslash: src\util\ (empty at the start)
    std::string path;                     // the names joined by '/': src/util, as listing ahead names it
    std::vector<std::string> components;  // the names, as the JSON report gives a directory's path
    std::vector<std::uint32_t> place;     // each directory's index among its siblings, as a listing node has it
};

void enter_position(walk_position& position, std::string name, std::uint32_t index);

// Back to the directory that holds the innermost one.
void leave_position(walk_position& position);
