// The platform services on Windows, through the C runtime's wide-character
// calls: names travel as UTF-16 there and as WTF-8 (plain UTF-8 for every
// valid name) everywhere above this file, so that any name the system holds
// is listed, entered and opened, and printed as on other systems.
#include <direct.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <wchar.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform.h"
#include "wide_names.h"

namespace {

constexpr unsigned directory_attribute = 0x10;
constexpr unsigned reparse_point_attribute = 0x400;  // links and junctions

std::string from_wide(const wchar_t* text)
{
    std::u16string units;
    for (; *text; ++text) units += static_cast<char16_t>(*text);
    return wtf8_from_utf16(units);
}

std::wstring to_wide(const char* text)
{
    const std::u16string units = utf16_from_wtf8(text);
    return std::wstring(units.begin(), units.end());
}

}  // namespace

// Windows has no descriptor for a directory to open files relative to: a held
// directory is its absolute path, and its files are opened by full path. The
// path takes the \\?\ prefix, which lifts the 260-character limit and turns
// off the rewriting of names, so that a file named aux.c or trail. is the
// file and not a device; the working directory's path is already absolute
// and made of backslashes, as the prefix needs.
struct platform_directory {
    std::wstring path;  // ends with a separator
};

// The path comes from the system call: the C runtime's _wgetcwd hands back a
// mangled path once it is longer than 260 characters (seen under Wine 8).
platform_directory* platform_open_current_directory(int& error)
{
    std::wstring path;
    for (DWORD size = MAX_PATH;;) {
        path.resize(size);
        const DWORD length = GetCurrentDirectoryW(size, path.data());
        if (length == 0) {
            error = ENOENT;
            return nullptr;
        }
        if (length < size) {
            path.resize(length);
            break;
        }
        size = length + 1;  // too small: the size it needs, terminator included
    }
    if (path.rfind(L"\\\\?\\", 0) != 0) {
        if (path.rfind(L"\\\\", 0) == 0)
            path = L"\\\\?\\UNC\\" + path.substr(2);  // \\server\share
        else
            path = L"\\\\?\\" + path;
    }
    if (path.back() != L'\\') path += L'\\';
    return new platform_directory{path};
}

void platform_close_directory(platform_directory* directory) { delete directory; }

struct directory_listing {
    intptr_t handle;
    _wfinddata64i32_t entry;
    bool have_entry;  // the entry that _wfindfirst64i32 gave is still to be handed out
};

// The held directory is the working directory while it is listed: the
// listing goes by the working directory, as the walk enters it.
directory_listing* platform_open_listing(const platform_directory*, int& error)
{
    directory_listing* listing = new directory_listing{};
    listing->handle = _wfindfirst64i32(L"*.*", &listing->entry);
    if (listing->handle == -1) {
        error = errno;
        delete listing;
        return nullptr;
    }
    listing->have_entry = true;
    return listing;
}

bool platform_next_entry(directory_listing* listing, std::string& name, entry_kind& kind)
{
    if (!listing->have_entry && _wfindnext64i32(listing->handle, &listing->entry) != 0) return false;
    listing->have_entry = false;
    name = from_wide(listing->entry.name);
    const unsigned attributes = listing->entry.attrib;
    if (attributes & directory_attribute)
        kind = attributes & reparse_point_attribute ? entry_kind::other : entry_kind::directory;
    else
        kind = entry_kind::file;
    return true;
}

void platform_close_listing(directory_listing* listing)
{
    _findclose(listing->handle);
    delete listing;
}

bool platform_change_directory(const char* path, int& error)
{
    if (_wchdir(to_wide(path).c_str()) == 0) return true;
    error = errno;
    return false;
}

bool platform_current_directory(std::string& path, int& error)
{
    wchar_t* text = _wgetcwd(nullptr, 0);  // allocated as long as the path needs
    if (!text) {
        error = errno;
        return false;
    }
    path = from_wide(text);
    free(text);
    return true;
}

namespace {

// The error number that the C runtime gives for a system error of opening a file.
int error_number_of(DWORD system_error)
{
    switch (system_error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    default: return EACCES;
    }
}

}  // namespace

// Opened through the system call and handed to the C runtime: the runtime's
// own open takes no full path longer than 260 characters, prefix or not.
bool platform_open_file(const platform_directory* directory, const char* name, platform_file& file, int& error)
{
    const std::wstring path = directory->path + to_wide(name);
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = error_number_of(GetLastError());
        return false;
    }
    // Binary: the bytes as they are, so that a tree counts alike on every system.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        error = errno ? errno : EMFILE;
        CloseHandle(handle);
        return false;
    }
    file.descriptor = descriptor;
    return true;
}

long platform_read_file(platform_file file, void* buffer, std::size_t size, int& error)
{
    const int count = _read(file.descriptor, buffer, static_cast<unsigned>(size));
    if (count < 0) error = errno;
    return count;
}

bool platform_regular_file_size(platform_file file, long long& size)
{
    struct _stat64 status;
    if (_fstat64(file.descriptor, &status) != 0 || !(status.st_mode & _S_IFREG)) return false;
    size = static_cast<long long>(status.st_size);
    return true;
}

void platform_close_file(platform_file file) { _close(file.descriptor); }

bool platform_out_of_descriptors(int error) { return error == EMFILE || error == ENFILE; }

// The C runtime's descriptor table holds 8192; the program keeps far fewer open.
int platform_descriptors_left(int limit) { return limit < 2048 ? limit : 2048; }

int platform_available_processors()
{
    DWORD_PTR process_mask = 0, system_mask = 0;
    int processors = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask))
        for (; process_mask; process_mask &= process_mask - 1) ++processors;
    if (processors <= 0) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        processors = info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
    }
    return processors;
}

void platform_limit_thread_stacks(std::size_t) {}  // the default reserves 1 MiB

bool platform_out_of_memory(int error) { return error == ENOMEM; }

int platform_interrupted_error() { return EINTR; }

const char* platform_error_text(int error) { return strerror(error); }

namespace {

// The C runtime's own parse of the command line, in its wide form: the same
// arguments as the narrow argv, without the trip through the ANSI code page.
struct startup_info {
    int new_mode;
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int expand_wildcards,
                              startup_info* info);

UINT console_code_page_before = 0;

}  // namespace

std::vector<std::string> platform_arguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** arguments = nullptr;
    wchar_t** environment = nullptr;
    startup_info info{0};
    std::vector<std::string> result;
    if (__wgetmainargs(&count, &arguments, &environment, 0, &info) == 0 && arguments) {
        for (int i = 0; i < count; ++i) result.push_back(from_wide(arguments[i]));
        return result;
    }
    for (int i = 0; i < argc; ++i) result.emplace_back(argv[i]);
    return result;
}

void platform_prepare_output()
{
    // A console shows the report's UTF-8 names right only in its UTF-8 code
    // page; a file or a pipe gets the bytes either way.
    DWORD mode = 0;
    if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) return;
    console_code_page_before = GetConsoleOutputCP();
    if (console_code_page_before != CP_UTF8) SetConsoleOutputCP(CP_UTF8);
}

void platform_restore_output()
{
    if (console_code_page_before != 0 && console_code_page_before != CP_UTF8)
        SetConsoleOutputCP(console_code_page_before);
    console_code_page_before = 0;
}
