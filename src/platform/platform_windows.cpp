// The platform services on Windows, through the system's wide-character
// calls: names travel as UTF-16 there and as WTF-8 (plain UTF-8 for every
// valid name) everywhere above this file, so that any name the system holds
// is listed, entered and opened, and printed as on other systems. The walk
// goes by full paths and never moves the working directory.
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

#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "exception_reserve.h"
#include "platform.h"
#include "wide_names.h"
#include "windows_directory.h"
#include "windows_paths.h"

namespace {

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

namespace {

// The error number that the C runtime gives for a system error of opening a
// file or a directory.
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

// The process's working directory, from the system call: the C runtime's
// _wgetcwd hands back a mangled path once it is longer than 260 characters
// (seen under Wine 8).
bool working_directory(std::wstring& path)
{
    for (DWORD size = MAX_PATH;;) {
        path.resize(size);
        const DWORD length = GetCurrentDirectoryW(size, path.data());
        if (length == 0) return false;
        if (length < size) {
            path.resize(length);
            return true;
        }
        size = length + 1;  // too small: the size it needs, terminator included
    }
}

std::wstring wide_of(const std::u16string& units) { return std::wstring(units.begin(), units.end()); }

std::u16string units_of(const std::wstring& wide) { return std::u16string(wide.begin(), wide.end()); }

// An absolute path from the system with the \\?\ prefix, which lifts the
// 260-character limit and turns off the rewriting of names, so that a file
// named aux.c or trail. is the file and not a device; it ends with a separator.
std::wstring prefixed(const std::wstring& path) { return wide_of(with_verbatim_prefix(units_of(path))); }

// The directory the walk is in. The walk moves it, as it would move the
// working directory on other systems, but the process's working directory
// never changes: Windows limits it to 260 characters, and Wine a little more.
std::wstring walk_position;

const std::wstring& position()
{
    if (walk_position.empty()) {
        std::wstring here;
        if (working_directory(here)) walk_position = prefixed(here);
    }
    return walk_position;
}

// The walk may enter a directory that exists, is a directory and can be
// listed: the attributes of a directory whose user may not list it are
// read from its parent, and would let the walk count it as empty where
// other systems cannot change into it.
bool enter(const std::wstring& target, int& error)
{
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = error_number_of(GetLastError());
        return false;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = ENOTDIR;
        return false;
    }
    WIN32_FIND_DATAW entry;
    const HANDLE listing =
        FindFirstFileExW((target + L'*').c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE) {
        const DWORD failure = GetLastError();
        if (failure != ERROR_FILE_NOT_FOUND) {
            error = error_number_of(failure);
            return false;
        }
    } else {
        FindClose(listing);
    }
    walk_position = target;
    return true;
}

// The working directory of a drive that the process's working directory is
// not on, as the system keeps it for drive-relative paths; empty where it
// has none (the drive's root, then).
std::wstring working_directory_of_drive(char16_t drive)
{
    const wchar_t name[] = {static_cast<wchar_t>(drive), L':', L'\0'};
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(name, static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return std::wstring();
        if (length < full.size()) {
            full.resize(length);
            return prefixed(full);
        }
        full.resize(length + 1);
    }
}

}  // namespace

bool platform_enter_start_directory(const char* path, int& error)
{
    // Every form, relative or absolute, with / or \, a drive, a share or a
    // prefix: joined to the directory it starts from by hand and given the
    // \\?\ prefix, its names as written. The system's own joining
    // (GetFullPathNameW) would drop a trailing dot or space and take con for
    // the console, and name another directory than the walk would below.
    const std::u16string wide = units_of(to_wide(path));
    const std::wstring& here = position();
    // Without a working directory, only the forms that name their drive or share.
    const bool names_its_root =
        (wide.size() >= 2 && wide[1] == u':') ||
        (wide.size() >= 2 && (wide[0] == u'\\' || wide[0] == u'/') && (wide[1] == u'\\' || wide[1] == u'/'));
    if (here.empty() && !names_its_root) {
        error = ENOENT;
        return false;
    }
    const char16_t drive = other_drive_of(wide, units_of(here));
    const std::wstring drive_directory = drive ? working_directory_of_drive(drive) : std::wstring();
    return enter(wide_of(verbatim_path(wide, units_of(here), units_of(drive_directory))), error);
}

bool platform_enter_subdirectory(const char* name, int& error)
{
    return enter(position() + to_wide(name) + L'\\', error);
}

bool platform_leave_subdirectory(int& error)
{
    std::wstring parent = position();
    parent.pop_back();  // the separator at the end
    const std::size_t last = parent.rfind(L'\\');
    if (last == std::wstring::npos) {
        error = ENOENT;
        return false;
    }
    parent.resize(last + 1);
    walk_position = parent;
    return true;
}

bool platform_current_directory(std::string& path, int& error)
{
    std::wstring here;
    if (!working_directory(here)) {
        error = error_number_of(GetLastError());
        return false;
    }
    path = from_wide(here.c_str());
    return true;
}

bool platform_enter_held_directory(const platform_directory* directory, int& error)
{
    return enter(directory->path, error);
}

// Out of memory, as on POSIX systems: nullptr with ENOMEM, so that the
// caller's way of making room and trying once more runs here too.
platform_directory* platform_hold_directory(int& error)
{
    try {
        const std::wstring& here = position();
        if (here.empty()) {
            error = ENOENT;
            return nullptr;
        }
        return new platform_directory{here};
    } catch (const std::bad_alloc&) {
        renew_exception_reserve();
        error = ENOMEM;
        return nullptr;
    }
}

platform_directory* platform_hold_directory_below(const platform_directory* base, const std::string& path, int& error)
try {
    std::u16string full = units_of(base->path);
    append_path_parts(full, units_of(to_wide(path.c_str())));
    std::wstring below = wide_of(full);
    below.pop_back();  // the separator: the attributes of the directory itself
    const DWORD attributes = GetFileAttributesW(below.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = attributes == INVALID_FILE_ATTRIBUTES ? error_number_of(GetLastError()) : ENOTDIR;
        return nullptr;
    }
    below += L'\\';
    platform_directory* const held = new (std::nothrow) platform_directory{std::move(below)};
    if (!held) error = ENOMEM;
    return held;
} catch (const std::bad_alloc&) {
    renew_exception_reserve();
    error = ENOMEM;
    return nullptr;
}

void platform_close_directory(platform_directory* directory) { delete directory; }

platform_directory* platform_walk_position() { return nullptr; }

bool platform_is_walk_position(const platform_directory*) { return false; }

struct directory_listing {
    HANDLE handle;
    WIN32_FIND_DATAW entry;
    bool have_entry;  // the entry that FindFirstFileExW gave is still to be handed out
    bool failed = false;
};

directory_listing* platform_open_listing(const platform_directory* directory, int& error)
{
    directory_listing* listing = new (std::nothrow) directory_listing{};
    if (!listing) {
        error = ENOMEM;
        return nullptr;
    }
    try {
        listing->handle = FindFirstFileExW((directory->path + L"*").c_str(), FindExInfoBasic, &listing->entry,
                                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    } catch (const std::bad_alloc&) {
        delete listing;
        renew_exception_reserve();
        error = ENOMEM;
        return nullptr;
    }
    if (listing->handle == INVALID_HANDLE_VALUE) {
        error = error_number_of(GetLastError());
        delete listing;
        return nullptr;
    }
    listing->have_entry = true;
    return listing;
}

bool platform_next_entry(directory_listing* listing, std::string& name, entry_kind& kind)
{
    if (!listing->have_entry && !FindNextFileW(listing->handle, &listing->entry)) {
        listing->failed = GetLastError() != ERROR_NO_MORE_FILES;
        return false;
    }
    listing->have_entry = false;
    name = from_wide(listing->entry.cFileName);
    const DWORD attributes = listing->entry.dwFileAttributes;
    // A directory that is a link (a junction or a symbolic link) is left
    // out; one that is a reparse point of another kind, such as a folder
    // kept in the cloud, is a directory. The tag is in dwReserved0.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        kind = attributes & FILE_ATTRIBUTE_REPARSE_POINT && reparse_tag_is_link(listing->entry.dwReserved0)
                   ? entry_kind::other
                   : entry_kind::directory;
    else
        kind = entry_kind::file;
    return true;
}

bool platform_listing_failed(const directory_listing* listing) { return listing->failed; }

void platform_close_listing(directory_listing* listing)
{
    FindClose(listing->handle);
    delete listing;
}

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

bool platform_not_a_file(int) { return false; }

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

// Handles have no table that grows under the threads.
void platform_size_descriptor_table(int) {}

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

// Windows tells of no other process's threads as cheaply how many run; none
// are counted.
const processor_load& platform_processor_load()
{
    static const processor_load load = [] {
        processor_load read;
        read.allowed = platform_available_processors();
        DWORD_PTR process_mask = 0, system_mask = 0;
        if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask))
            for (; system_mask; system_mask &= system_mask - 1) ++read.online;
        return read;
    }();
    return load;
}

unsigned long long platform_memory_limit() { return 0; }

void platform_wait_while(const std::atomic<unsigned>& word, unsigned seen)
{
    WaitOnAddress(const_cast<std::atomic<unsigned>*>(&word), &seen, sizeof seen, INFINITE);
}

void platform_wake_one(std::atomic<unsigned>& word) { WakeByAddressSingle(&word); }

void platform_wake_all(std::atomic<unsigned>& word) { WakeByAddressAll(&word); }

int platform_output_error(int error)
{
    // The C runtime keeps the system's own error of its last failed call
    // (under Wine, a pipe whose reader has gone gives ERROR_PIPE_NOT_CONNECTED).
    const unsigned long system_error = _doserrno;
    const bool pipe_gone =
        system_error == ERROR_NO_DATA || system_error == ERROR_BROKEN_PIPE || system_error == ERROR_PIPE_NOT_CONNECTED;
    return error == EINVAL && pipe_gone ? EPIPE : error;
}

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

// Standard output when it is a console, to be written in UTF-16: the C
// runtime converts console output through the ANSI code page, whatever the
// console's own code page, so UTF-8 names would come out garbled.
HANDLE console_output = nullptr;

void platform_prepare_output()
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (output != INVALID_HANDLE_VALUE && output != nullptr && GetConsoleMode(output, &mode)) {
        console_output = output;
        return;
    }
    // Not a console: a file, a pipe or a character device such as NUL, which
    // the C runtime would write unbuffered, a call for every byte.
    std::setvbuf(stdout, nullptr, _IOFBF, 64 * 1024);
}

void platform_restore_output() {}

bool platform_output_is_console() { return console_output != nullptr; }

bool platform_is_terminal(int stream)
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE), &mode) != 0;
}

namespace {

// UTF-8 (WTF-8) text as a console takes it: UTF-16, each LF the console's line end.
std::wstring console_text(const char* bytes, std::size_t size)
{
    const std::u16string units = console_text_from_wtf8(std::string_view(bytes, size));
    return std::wstring(units.begin(), units.end());
}

}  // namespace

// A pipe on Windows is written in blocking calls, which wait for its reader.
bool platform_write_stream(int stream, const char* bytes, std::size_t size, int& error)
{
    std::FILE* const file = stream == 1 ? stdout : stderr;
    errno = 0;
    if (std::fwrite(bytes, 1, size, file) == size && std::fflush(file) == 0) return true;
    error = errno;
    return false;
}

void platform_write_error_now(const char* text, std::size_t size)
{
    const HANDLE error_output = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(error_output, &mode)) {
        const std::wstring wide = console_text(text, size);
        DWORD written = 0;
        WriteConsoleW(error_output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
        std::fwrite(text, 1, size, stderr);
        std::fflush(stderr);
    }
}

namespace {

void (*interruption_handler)() = nullptr;

BOOL WINAPI on_console_event(DWORD)
{
    if (interruption_handler) interruption_handler();
    return FALSE;  // and on to the usual handling, which ends the process
}

}  // namespace

void platform_on_interruption(void (*handler)())
{
    interruption_handler = handler;
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

// A console has no stop of the kind a POSIX terminal's Ctrl+Z is.
void platform_on_stop(void (*)()) {}

namespace {

void (*crash_handler)(unsigned long code) = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER earlier_filter = nullptr;

// The C runtime's own filter comes first: it lets a C++ exception on its way
// to std::terminate go on, and calls a signal handler the program set.
// What it would end the process at is said before it ends.
LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* exception)
{
    const LONG action = earlier_filter ? earlier_filter(exception) : EXCEPTION_CONTINUE_SEARCH;
    if (action != EXCEPTION_CONTINUE_EXECUTION && crash_handler)
        crash_handler(exception->ExceptionRecord->ExceptionCode);
    return action;
}

}  // namespace

void platform_on_crash(void (*handler)(unsigned long code))
{
    crash_handler = handler;
    earlier_filter = SetUnhandledExceptionFilter(on_unhandled_exception);
}

// A console's events come to a thread of their own: nothing to block.
void platform_with_interruptions_blocked(void (*start)(void*), void* context) { start(context); }

int platform_terminal_columns(int stream)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

bool platform_write_console(const char* bytes, std::size_t size, int& error)
{
    const std::wstring text = console_text(bytes, size);
    const wchar_t* next = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const DWORD piece = left > 16384 ? 16384 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteConsoleW(console_output, next, piece, &written, nullptr) || written == 0) {
            error = error_number_of(GetLastError());
            if (error == ENOENT || error == EACCES) error = EIO;
            return false;
        }
        next += written;
        left -= written;
    }
    return true;
}
