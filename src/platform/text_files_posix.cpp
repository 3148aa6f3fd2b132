// Small text files and absolute paths on POSIX systems.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "posix_directory.h"
#include "text_files.h"

bool platform_names_fold_case() { return false; }

bool platform_read_small_file(const platform_directory* directory, const std::string& path, bool follow_links,
                              std::string& contents, std::size_t limit, int& error)
{
    // The kind of file is asked of the open descriptor, not of the path, so what was checked is
    // what gets read even if the path comes to name something else.
    contents.clear();
    const int at = directory ? directory->descriptor : AT_FDCWD;
    // O_NONBLOCK keeps the open of a pipe without a writer from waiting. O_NOFOLLOW refuses a link
    // as the last name, with ELOOP; links earlier in the path are still followed.
    const int descriptor =
        openat(at, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow_links ? 0 : O_NOFOLLOW));
    if (descriptor < 0) {
        error = errno;
        return false;
    }
    struct stat status;
    bool read_whole = false;
    if (fstat(descriptor, &status) != 0) {
        error = errno;
    } else if (!S_ISREG(status.st_mode)) {
        error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    } else {
        char buffer[65536];
        for (;;) {
            // Cannot wrap below zero, as no read asks for more than room. With a limit of 100000
            // and full reads, 65536 and then 34464 bytes come in, and room 0 ends the loop as a
            // success even if the file goes on.
            const std::size_t room = limit - contents.size();
            if (room == 0) {
                read_whole = true;
                break;
            }
            const ssize_t got = read(descriptor, buffer, room < sizeof buffer ? room : sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                error = errno;
                break;
            }
            if (got == 0) {
                read_whole = true;
                break;
            }
            contents.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(descriptor);
    if (!read_whole) contents.clear();
    return read_whole;
}

bool platform_walk_path(std::string& path, int& error) { return platform_current_directory(path, error); }

std::string platform_join_path(const std::string& directory, const std::string& name)
{
    if (!directory.empty() && directory.back() == '/') return directory + name;
    return directory + '/' + name;
}

bool platform_parent_path(std::string& path, std::string& name)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || path.size() <= 1) return false;
    name = path.substr(slash + 1);
    // The root keeps its slash: "/a/b" becomes "/a" with name "b", then "/" with name "a", and the
    // next call returns false.
    path.resize(slash == 0 ? 1 : slash);
    return true;
}

bool platform_path_is_absolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

bool platform_path_exists(const std::string& path)
{
    struct stat status;
    // lstat looks at a link itself, so a link whose target is gone still exists; a failure of any
    // kind counts as absent.
    return lstat(path.c_str(), &status) == 0;
}

bool platform_environment(const char* name, std::string& value)
{
    const char* const text = std::getenv(name);
    if (!text) return false;
    value = text;
    return true;
}

bool platform_home_directory(std::string& path) { return platform_environment("HOME", path) && !path.empty(); }
