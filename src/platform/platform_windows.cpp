// The platform services on Windows, through the C runtime.
#include <direct.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>

#include "platform.h"

namespace {

constexpr unsigned directory_attribute = 0x10;
constexpr unsigned reparse_point_attribute = 0x400;  // links and junctions

}  // namespace

struct directory_listing {
    intptr_t handle;
    _finddata64i32_t entry;
    bool have_entry;  // the entry that _findfirst64i32 gave is still to be handed out
};

directory_listing* platform_open_listing(int& error)
{
    directory_listing* listing = new directory_listing{};
    listing->handle = _findfirst64i32("*.*", &listing->entry);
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
    if (!listing->have_entry && _findnext64i32(listing->handle, &listing->entry) != 0) return false;
    listing->have_entry = false;
    name.assign(listing->entry.name);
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
    if (_chdir(path) == 0) return true;
    error = errno;
    return false;
}

bool platform_current_directory(std::string& path, int& error)
{
    char* text = _getcwd(nullptr, 0);  // allocated as long as the path needs
    if (!text) {
        error = errno;
        return false;
    }
    path.assign(text);
    free(text);
    return true;
}

bool platform_open_file(const char* name, platform_file& file, int& error)
{
    // Binary: the bytes as they are, so that a tree counts alike on every system.
    const int descriptor = _open(name, _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        error = errno;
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

void platform_close_file(platform_file file) { _close(file.descriptor); }

bool platform_out_of_descriptors(int error) { return error == EMFILE || error == ENFILE; }

int platform_interrupted_error() { return EINTR; }

const char* platform_error_text(int error) { return strerror(error); }
