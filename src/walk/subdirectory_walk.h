// The walk below the start directory: depth first, each directory's files
// before its subdirectories, names in byte order, with an explicit stack
// instead of recursion so that depth costs no call stack.
#pragma once

#include <string>
#include <vector>

#include "walk_context.h"

// Walks every directory below the current one, starting from its listed
// subdirectories and their nodes to list ahead, if any (it empties both).
// True when all were processed, with the current directory back where it
// started; false when one could not be entered (the report's last entry
// says which).
bool walk_subdirectories(const walk_context& walk, name_set& start_subdirectories, listing_nodes& start_below);
