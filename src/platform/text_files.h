// The small text files that the ignore rules come from (ignore files, git's
// configuration), read whole, and the absolute paths they are found by.
#pragma once

#include <cstddef>
#include <string>

#include "platform.h"

// Whether names match ignore patterns whatever the case of their ASCII
// letters, as git matches them by default on this system.
bool platform_names_fold_case();

// Reads a regular file whole, or its first limit bytes, by a path relative
// to a held directory (names joined by '/'), or by an absolute path where
// directory is nullptr. Without follow_links a link is not read. False, with
// error set, when it is missing, is no regular file or cannot be read; it
// never waits for a special file.
bool platform_read_small_file(const platform_directory* directory, const std::string& path, bool follow_links,
                              std::string& contents, std::size_t limit, int& error);

// The absolute path of the directory the walk is in.
bool platform_walk_path(std::string& path, int& error);

// An absolute path with a name (or a relative path, names joined by '/') after it.
std::string platform_join_path(const std::string& directory, const std::string& name);

// Takes the last name off an absolute path into name; false at its root.
bool platform_parent_path(std::string& path, std::string& name);

bool platform_path_is_absolute(const std::string& path);

// Whether anything exists at an absolute path.
bool platform_path_exists(const std::string& path);

// A variable of the environment, false when it is not set.
bool platform_environment(const char* name, std::string& value);

// The user's home directory, as git finds it on this system.
bool platform_home_directory(std::string& path);
