// Small text files and absolute paths on Windows: paths are WTF-8 here and
// UTF-16 for the system, with backslashes between names.
#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "text_files.h"
#include "wide_names.h"
#include "windows_directory.h"
#include "windows_paths.h"

namespace {

// wchar_t is 16 bits wide on Windows, so the units are copied one for one, unpaired surrogates
// included.
std::wstring wide(const std::string& text)
{
    const std::u16string units = utf16_from_wtf8(text);
    return std::wstring(units.begin(), units.end());
}

std::string narrow(const wchar_t* text)
{
    const std::u16string_view units(reinterpret_cast<const char16_t*>(text), wcslen(text));
    return wtf8_from_utf16(units);
}

// Gives the system's failures as errno values, so that callers handle the same numbers as on
// POSIX; what has no case here becomes EIO.
int error_of(DWORD failure)
{
    switch (failure) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EIO;
    }
}

// Where the names of an absolute path begin: past the drive (C:), the share
// of a UNC path (\\server\share), or a volume of the \\?\ and \\.\ forms.
std::size_t root_size(const std::string& path)
{
    std::size_t at = 0;
    if (path.rfind("\\\\?\\UNC\\", 0) == 0) {
        at = 8;
    } else if (path.rfind("\\\\?\\", 0) == 0 || path.rfind("\\\\.\\", 0) == 0) {
        // The search starts past the four characters of the prefix: "\\?\C:\a" gives 6.
        const std::size_t end = path.find('\\', 4);
        return end == std::string::npos ? path.size() : end;
    } else if (path.rfind("\\\\", 0) == 0) {
        at = 2;
    } else {
        return path.size() >= 2 && path[1] == ':' ? 2 : 0;
    }
    const std::size_t server = path.find('\\', at);
    if (server == std::string::npos) return path.size();
    const std::size_t share = path.find('\\', server + 1);
    return share == std::string::npos ? path.size() : share;
}

// A path below a held directory, its "." and ".." parts taken as they are
// meant, as the walk takes them: under the \\?\ prefix the system takes no
// part away, and ".." never climbs above the drive or the share.
std::wstring below(const platform_directory& directory, const std::string& path)
{
    std::u16string full(directory.path.begin(), directory.path.end());
    append_path_parts(full, utf16_from_wtf8(path));
    // append_path_parts leaves a separator at the end, which has to go before the path can name a
    // file.
    if (!full.empty() && full.back() == u'\\') full.pop_back();
    return std::wstring(full.begin(), full.end());
}

}  // namespace

bool platform_names_fold_case() { return true; }

bool platform_read_small_file(const platform_directory* directory, const std::string& path, bool follow_links,
                              std::string& contents, std::size_t limit, int& error)
{
    contents.clear();
    const std::wstring full = directory ? below(*directory, path) : wide(path);
    // Sharing reads, writes and deletes lets the open succeed beside programs that hold the file
    // open for these. With FILE_FLAG_OPEN_REPARSE_POINT a link is opened itself rather than its
    // target, so that the attributes asked for below can show it to be one.
    const HANDLE file = CreateFileW(full.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = error_of(GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information;
    bool read_whole = false;
    if (!GetFileInformationByHandle(file, &information)) {
        error = error_of(GetLastError());
    } else if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        error = EISDIR;
    } else if (!follow_links && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // The error that O_NOFOLLOW gives for a link on POSIX.
        error = ELOOP;
    } else if (GetFileType(file) != FILE_TYPE_DISK) {
        error = EINVAL;
    } else {
        char buffer[65536];
        for (;;) {
            // As contents never grows past limit, this cannot wrap. The request is also held to
            // the buffer's size, so the cast to DWORD loses nothing, whatever the limit.
            const std::size_t room = limit - contents.size();
            if (room == 0) {
                read_whole = true;
                break;
            }
            DWORD got = 0;
            if (!ReadFile(file, buffer, static_cast<DWORD>(room < sizeof buffer ? room : sizeof buffer), &got,
                          nullptr)) {
                error = error_of(GetLastError());
                break;
            }
            // A successful read of no bytes is the end of the file.
            if (got == 0) {
                read_whole = true;
                break;
            }
            contents.append(buffer, got);
        }
    }
    CloseHandle(file);
    if (!read_whole) contents.clear();
    return read_whole;
}

bool platform_walk_path(std::string& path, int& error)
{
    platform_directory* const here = platform_hold_directory(error);
    if (!here) return false;
    // A reference into the held directory, so the path must be converted before the directory is
    // closed.
    const std::wstring& held = here->path;
    path = narrow(held.c_str());
    platform_close_directory(here);
    // The held path ends with a separator, which is dropped unless it belongs to the root:
    // "\\?\C:\src\" becomes "\\?\C:\src", while "\\?\C:\" stays, its size 7 being just root_size
    // plus 1.
    if (path.size() > root_size(path) + 1 && path.back() == '\\') path.pop_back();
    return true;
}

std::string platform_join_path(const std::string& directory, const std::string& name)
{
    std::string joined = directory;
    if (joined.empty() || (joined.back() != '\\' && joined.back() != '/')) joined += '\\';
    for (const char c : name) joined += c == '/' ? '\\' : c;
    return joined;
}

bool platform_parent_path(std::string& path, std::string& name)
{
    // The root is measured first so that nothing of it is taken off. "C:\a\b" becomes "C:\a" with
    // name "b", then "C:\" with name "a", the root keeping its separator; the next call returns
    // false, as size 3 is no more than root plus 1.
    const std::size_t root = root_size(path);
    while (path.size() > root + 1 && path.back() == '\\') path.pop_back();
    const std::size_t separator = path.rfind('\\');
    if (separator == std::string::npos || separator < root || path.size() <= root + 1) return false;
    name = path.substr(separator + 1);
    path.resize(separator == root ? root + 1 : separator);
    return true;
}

bool platform_path_is_absolute(const std::string& path)
{
    return path.rfind("\\\\", 0) == 0 || (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/'));
}

bool platform_path_exists(const std::string& path)
{
    // The attributes are those of a link itself, so a link whose target is gone still exists; a
    // failure of any kind counts as absent.
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool platform_environment(const char* name, std::string& value)
{
    const wchar_t* const text = _wgetenv(wide(name).c_str());
    if (!text) return false;
    value = narrow(text);
    return true;
}

bool platform_home_directory(std::string& path)
{
    // HOME comes first, then HOMEDRIVE and HOMEPATH joined, such as "C:" and "\Users\name", then
    // USERPROFILE. An empty HOME counts as unset. path may be written to even when the result is
    // false.
    if (platform_environment("HOME", path) && !path.empty()) return true;
    std::string drive, rest;
    if (platform_environment("HOMEDRIVE", drive) && platform_environment("HOMEPATH", rest) && !rest.empty()) {
        path = drive + rest;
        return true;
    }
    return platform_environment("USERPROFILE", path) && !path.empty();
}
