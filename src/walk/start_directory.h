// The run's way into the tree: enter the start directory, count its files
// and, with the recursive flag, walk the directories below it.
#pragma once

#include "walk_context.h"

// False when a directory could not be entered (the report's last entry says which).
bool process_start_directory(const walk_context& walk);
