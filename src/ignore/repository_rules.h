// Where the ignore rules come from: a directory's ignore file, the top of
// the repository the start directory is in and the ignore files above it,
// the repository's own excludes (.git/info/exclude, through a worktree's or
// a submodule's .git file too), and the user's excludes file
// (core.excludesFile of git's configuration, else git/ignore under
// $XDG_CONFIG_HOME or ~/.config).
#pragma once

#include <memory>
#include <string>

#include "ignore_setup.h"
#include "platform/platform.h"

// An ignore file is read up to this many bytes; the rest is left out.
inline constexpr std::size_t max_ignore_file_bytes = std::size_t{64} << 20;

// The patterns of a file at a path below a held directory (absolute where
// directory is nullptr), or nullptr when it is missing, cannot be read or
// holds no pattern. A link is read only with follow_links.
std::shared_ptr<const ignore_list> read_ignore_file(const platform_directory* directory, const std::string& path,
                                                    bool follow_links, bool fold_case);

// The excludes of the repository whose top is this held directory, or nullptr.
std::shared_ptr<const ignore_list> read_repository_excludes(const platform_directory* top, bool fold_case);

// Fills the rest of the setup once the walk is in the start directory: the
// exclusions compiled, the user's excludes file, the start directory's
// repository and the rules above it.
void prepare_ignore_rules(ignore_setup& setup);
