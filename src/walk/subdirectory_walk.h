// The walk below the start directory: depth first, each directory's files
// before its subdirectories, names in byte order, with an explicit stack
// instead of recursion so that depth costs no call stack.
#pragma once

#include "directory_visit.h"
#include "walk_context.h"

// Walks every directory below the current one, starting from its listed
// subdirectories, their nodes to list ahead, if any, and the ignore rules in
// effect in it (it empties the lists). True when all were processed, with
// the current directory back where it started; false when one could not be
// entered (the report's last entry says which). With keep_going, a directory
// that cannot be entered is reported with why, and the walk goes on.
bool walk_subdirectories(const walk_context& walk, subdirectory_lists& start_lists);
