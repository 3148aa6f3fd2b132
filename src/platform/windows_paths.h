// Full paths as Windows takes them without rewriting a name: every path the
// walk uses starts with \\?\, under which the system drops no trailing dot
// or space and takes no name for a device, so "." and ".." parts are taken
// here, by hand. Text in UTF-16 code units; no system call, so that these
// are built, and tested, on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Where the names of a full path with the \\?\ prefix begin, just past the
// separator after its root: \\?\C:\, \\?\UNC\server\share\ or a volume's
// \\?\Volume{...}\. ".." never climbs above it.
std::size_t verbatim_root_size(std::u16string_view path);

// Appends a relative path to a full \\?\ path that ends with a separator:
// "." and empty parts dropped, ".." takes back the last name but never the
// root, every other name kept whole. '/' and '\' both separate. The result
// ends with a separator.
void append_path_parts(std::u16string& full, std::u16string_view parts);

// The drive of a drive-relative path ("D:name", "D:") when it is not the
// drive of the working directory (a full \\?\ path): the caller then finds
// that drive's own working directory. 0 otherwise.
char16_t other_drive_of(std::u16string_view path, std::u16string_view working_directory);

// The full \\?\ path, ending with a separator, of the directory a path names
// in any of its forms: relative, root-relative ("\name"), drive-relative
// ("D:name"), absolute ("D:\name"), UNC ("\\server\share\name"), with the
// device prefix ("\\.\D:\name") or with \\?\ (final already: kept as given).
// Names are kept as written. working_directory is the full \\?\ path of the
// working directory; drive_directory that of the drive of a drive-relative
// path on another drive (see other_drive_of), empty for its root.
std::u16string verbatim_path(std::u16string_view path, std::u16string_view working_directory,
                             std::u16string_view drive_directory);

// The same path with the \\?\ prefix, as the system gives one: an absolute
// or UNC path (or one with \\?\ or \\.\ already), ending with a separator.
std::u16string with_verbatim_prefix(std::u16string_view path);

// Whether a directory that is a reparse point with this tag is a link the
// walk leaves out: name surrogates (junctions, symbolic links) are; others,
// such as the placeholders of files kept in the cloud, are directories to walk.
bool reparse_tag_is_link(std::uint32_t tag);
