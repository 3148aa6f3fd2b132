// The run's way into the tree: enter the start directory, count its files
// and, with the recursive flag, walk the directories below it.
#pragma once

#include <optional>
#include <string>

// False when a directory could not be entered (the message has been printed).
bool process_start_directory(const std::optional<std::string>& start_directory);
