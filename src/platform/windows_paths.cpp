#include "windows_paths.h"

namespace {

constexpr std::u16string_view verbatim_prefix = u"\\\\?\\";

bool is_separator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

char16_t upper_ascii(char16_t unit) { return unit >= u'a' && unit <= u'z' ? unit - u'a' + u'A' : unit; }

bool same_ignoring_ascii_case(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
    return true;
}

bool is_drive_letter(char16_t unit) { return upper_ascii(unit) >= u'A' && upper_ascii(unit) <= u'Z'; }

// Moves the first name of a path (up to a separator or the end) onto full,
// with a separator after it; what follows that name's separator is left in path.
void move_name(std::u16string_view& path, std::u16string& full)
{
    // From "server\share\x" this moves "server\" and leaves "share\x". A separator is added even
    // when path is empty, so a root that breaks off early still ends with one.
    std::size_t end = 0;
    while (end < path.size() && !is_separator(path[end])) ++end;
    full.append(path.substr(0, end));
    full += u'\\';
    path.remove_prefix(end < path.size() ? end + 1 : end);
}

// The root of a path written with two separators first, after them: a
// server and its share, or with the device prefix a volume, or "UNC" and a
// server and share; in the \\?\ form, ending with a separator.
std::u16string root_after_two_separators(std::u16string_view& rest, bool device)
{
    std::u16string full(verbatim_prefix);
    int names = 2;  // \\server\share
    if (device) {
        std::u16string first;
        // The first name is read from a copy, so rest still holds it for the loop below.
        // "\\.\UNC\server\share\x" arrives as "UNC\server\share\x": three names are moved, giving
        // "\\?\UNC\server\share\" and leaving "x".
        std::u16string_view probe = rest;
        move_name(probe, first);
        names = same_ignoring_ascii_case(first, u"UNC\\") ? 3 : 1;  // \\.\UNC\server\share, or \\.\C:
    } else {
        full += u"UNC\\";
    }
    for (int i = 0; i < names; ++i) move_name(rest, full);
    return full;
}

}  // namespace

std::size_t verbatim_root_size(std::u16string_view path)
{
    // "\\?\C:\a" gives 7. For "\\?\UNC\server\share\a" the count starts at 8, past "UNC\", and two
    // names bring it to 21.
    std::size_t at = verbatim_prefix.size();
    int names = 1;  // C: or Volume{...}
    if (path.size() >= 8 && same_ignoring_ascii_case(path.substr(4, 4), u"UNC\\")) {
        at = 8;
        names = 2;  // server and share
    }
    for (; names > 0; --names) {
        const std::size_t end = path.find(u'\\', at);
        // The root breaks off before its last separator, so the whole path counts as root.
        if (end == std::u16string_view::npos) return path.size();
        at = end + 1;
    }
    return at;
}

void append_path_parts(std::u16string& full, std::u16string_view parts)
{
    // The separator must be there before the root is measured, since the root's size includes it.
    if (full.empty() || full.back() != u'\\') full += u'\\';
    const std::size_t root = verbatim_root_size(full);
    while (!parts.empty()) {
        std::size_t end = 0;
        while (end < parts.size() && !is_separator(parts[end])) ++end;
        const std::u16string_view part = parts.substr(0, end);
        parts.remove_prefix(end < parts.size() ? end + 1 : end);
        if (part == u"..") {
            // The last separator goes first, so that rfind meets the one before the name:
            // "\\?\C:\a\b\" is cut to "\\?\C:\a\". At the root ".." does nothing.
            if (full.size() > root) {
                full.pop_back();
                full.resize(full.rfind(u'\\') + 1);
            }
        } else if (!part.empty() && part != u".") {
            full.append(part);
            full += u'\\';
        }
    }
}

char16_t other_drive_of(std::u16string_view path, std::u16string_view working_directory)
{
    if (path.size() < 2 || path[1] != u':' || !is_drive_letter(path[0])) return 0;
    if (path.size() > 2 && is_separator(path[2])) return 0;  // absolute
    // In a "\\?\D:\" path the letter is at 4 and the colon at 5. A working directory on a share
    // has no colon there, so any drive counts as another one.
    const bool same = working_directory.size() >= 6 && working_directory.substr(0, 4) == verbatim_prefix &&
                      working_directory[5] == u':' && upper_ascii(working_directory[4]) == upper_ascii(path[0]);
    return same ? 0 : upper_ascii(path[0]);
}

std::u16string verbatim_path(std::u16string_view path, std::u16string_view working_directory,
                             std::u16string_view drive_directory)
{
    std::u16string full;
    // Tested before the other forms, as this one also begins with two separators. Its "." and ".."
    // parts are kept as names.
    if (path.substr(0, 4) == verbatim_prefix) {
        full = path;  // final: the system takes nothing away under this prefix
        if (full.back() != u'\\') full += u'\\';
        return full;
    }
    std::u16string_view rest = path;
    if (rest.size() >= 2 && is_separator(rest[0]) && is_separator(rest[1])) {
        // Either separator is accepted here, so "//?/C:/x" is also read as a device path.
        const bool device = rest.size() >= 4 && (rest[2] == u'.' || rest[2] == u'?') && is_separator(rest[3]);
        rest.remove_prefix(device ? 4 : 2);
        full = root_after_two_separators(rest, device);
    } else if (rest.size() >= 3 && rest[1] == u':' && is_drive_letter(rest[0]) && is_separator(rest[2])) {
        full = std::u16string(verbatim_prefix) + rest[0] + u":\\";
        rest.remove_prefix(3);
    } else if (rest.size() >= 2 && rest[1] == u':' && is_drive_letter(rest[0])) {
        // With the working directory "\\?\C:\src\", "C:x" becomes "\\?\C:\src\x\". On another
        // drive the path starts from drive_directory, or from that drive's root if it is empty.
        if (!other_drive_of(rest, working_directory))
            full = working_directory;
        else if (!drive_directory.empty())
            full = drive_directory;
        else
            full = std::u16string(verbatim_prefix) + rest[0] + u":\\";
        rest.remove_prefix(2);
    } else if (!rest.empty() && is_separator(rest[0])) {
        // "\name" keeps the root of the working directory, which may be a share as well as a
        // drive.
        full = working_directory.substr(0, verbatim_root_size(working_directory));
        rest.remove_prefix(1);
    } else {
        full = working_directory;
    }
    append_path_parts(full, rest);
    return full;
}

std::u16string with_verbatim_prefix(std::u16string_view path)
{
    std::u16string full;
    // The two device forms are tested before the plain "\\" that they also begin with.
    // "\\server\share" becomes "\\?\UNC\server\share\"; "." and ".." parts are not worked out
    // here.
    if (path.substr(0, 4) == verbatim_prefix)
        full = path;
    else if (path.substr(0, 4) == u"\\\\.\\")
        full = std::u16string(verbatim_prefix) + std::u16string(path.substr(4));
    else if (path.substr(0, 2) == u"\\\\")
        full = std::u16string(verbatim_prefix) + u"UNC\\" + std::u16string(path.substr(2));
    else
        full = std::u16string(verbatim_prefix) + std::u16string(path);
    if (full.back() != u'\\') full += u'\\';
    return full;
}

// The name-surrogate bit of a reparse tag, as the system defines it.
bool reparse_tag_is_link(std::uint32_t tag) { return (tag & 0x20000000u) != 0; }
