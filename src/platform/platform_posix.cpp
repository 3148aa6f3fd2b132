// The platform services on POSIX systems.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform.h"

struct directory_listing {
    DIR* dir;
};

directory_listing* platform_open_listing(int& error)
{
    DIR* dir = opendir(".");
    if (!dir) {
        error = errno;
        return nullptr;
    }
    return new directory_listing{dir};
}

namespace {

entry_kind kind_of_mode(mode_t mode)
{
    if (S_ISREG(mode)) return entry_kind::file;
    if (S_ISDIR(mode)) return entry_kind::directory;
    return entry_kind::other;
}

// A link counts as what it resolves to, except that a link to a directory is
// never walked; a link that resolves to nothing is a file that cannot be opened.
entry_kind kind_of_link(int dir_fd, const char* name)
{
    struct stat target;
    if (fstatat(dir_fd, name, &target, 0) != 0) return entry_kind::file;
    const entry_kind kind = kind_of_mode(target.st_mode);
    return kind == entry_kind::directory ? entry_kind::other : kind;
}

entry_kind kind_of_entry(DIR* dir, const dirent* entry)
{
#ifdef DT_UNKNOWN
    switch (entry->d_type) {
    case DT_REG: return entry_kind::file;
    case DT_DIR: return entry_kind::directory;
    case DT_LNK: return kind_of_link(dirfd(dir), entry->d_name);
    case DT_UNKNOWN: break;
    default: return entry_kind::other;
    }
#endif
    struct stat status;
    if (fstatat(dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return entry_kind::other;
    if (S_ISLNK(status.st_mode)) return kind_of_link(dirfd(dir), entry->d_name);
    return kind_of_mode(status.st_mode);
}

}  // namespace

bool platform_next_entry(directory_listing* listing, std::string& name, entry_kind& kind)
{
    const dirent* entry = readdir(listing->dir);
    if (!entry) return false;
    name.assign(entry->d_name);
    kind = kind_of_entry(listing->dir, entry);
    return true;
}

void platform_close_listing(directory_listing* listing)
{
    closedir(listing->dir);
    delete listing;
}

bool platform_change_directory(const char* path, int& error)
{
    if (chdir(path) == 0) return true;
    error = errno;
    return false;
}

bool platform_current_directory(std::string& path, int& error)
{
    std::vector<char> buffer(4096);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size())) {
            path.assign(buffer.data());
            return true;
        }
        if (errno != ERANGE) {
            error = errno;
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool platform_open_file(const char* name, platform_file& file, int& error)
{
    // O_NONBLOCK: should a special file take a listed file's place, opening it must not wait.
    const int descriptor = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        error = errno;
        return false;
    }
    file.descriptor = descriptor;
    return true;
}

long platform_read_file(platform_file file, void* buffer, std::size_t size, int& error)
{
    const ssize_t count = read(file.descriptor, buffer, size);
    if (count < 0) error = errno;
    return static_cast<long>(count);
}

bool platform_regular_file_size(platform_file file, long long& size)
{
    struct stat status;
    if (fstat(file.descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    size = static_cast<long long>(status.st_size);
    return true;
}

void platform_close_file(platform_file file) { close(file.descriptor); }

bool platform_out_of_descriptors(int error) { return error == EMFILE || error == ENFILE; }

int platform_interrupted_error() { return EINTR; }

const char* platform_error_text(int error) { return strerror(error); }

std::vector<std::string> platform_arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

void platform_prepare_output() {}

void platform_restore_output() {}
