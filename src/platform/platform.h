// The few operating-system services the program uses: holding a directory
// open, listing it, opening files relative to it, changing and reading the
// working directory, reading files, and what the process may use (processors,
// descriptors).
// Each procedure reports success or failure and an error number, and prints
// nothing; the one implementation in use is chosen by the build.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class entry_kind {
    file,       // a regular file, or a link that does not resolve to a directory or a special file
    directory,  // a directory that is not reached through a link
    other,      // anything else: special files, links to directories; left out of the walk
};

// Names, paths and arguments are WTF-8 strings here: UTF-8 for every valid
// name, and for any other name on Windows a form that converts back to it.

// The program's arguments, its name first, as the system gave them.
std::vector<std::string> platform_arguments(int argc, char** argv);

// Readies standard output for the report's UTF-8 names (a console is switched
// to UTF-8), and puts back what it changed.
void platform_prepare_output();
void platform_restore_output();

// A directory held open, so that its files can be opened relative to it from
// any thread while the working directory moves on. On POSIX systems it holds
// a descriptor.
struct platform_directory;

// Holds the current directory open. Returns nullptr and sets error when it
// cannot be opened for reading.
platform_directory* platform_open_current_directory(int& error);

void platform_close_directory(platform_directory* directory);

struct directory_listing;

// Starts listing a held directory. Returns nullptr and sets error when the
// listing cannot be started (it may need a descriptor of its own).
directory_listing* platform_open_listing(const platform_directory* directory, int& error);

// The next entry of the listing: false once there is none left. Every entry
// is given, "." and ".." and hidden ones included.
bool platform_next_entry(directory_listing* listing, std::string& name, entry_kind& kind);

void platform_close_listing(directory_listing* listing);

// Makes path (relative to the current directory, or absolute) the current directory.
bool platform_change_directory(const char* path, int& error);

// The current directory as an absolute path, of any length.
bool platform_current_directory(std::string& path, int& error);

// An open file: a plain handle, so that opening one allocates nothing.
struct platform_file {
    int descriptor = -1;
};

// Opens a file of a held directory, by its bare name, for reading its bytes as
// they are. False, with error set, on failure. Safe on any thread.
bool platform_open_file(const platform_directory* directory, const char* name, platform_file& file, int& error);

// Reads up to size bytes: the count read, 0 at the end of the file, or -1 with
// error set (an interrupted call included, which the caller may retry).
long platform_read_file(platform_file file, void* buffer, std::size_t size, int& error);

// The size of an open regular file at this moment; false for anything else.
bool platform_regular_file_size(platform_file file, long long& size);

void platform_close_file(platform_file file);

// Whether an error number says that the process or the system has no
// descriptor left, so that an open may succeed once others are closed.
bool platform_out_of_descriptors(int error);

// How many more descriptors the process may open, at most limit: what its
// descriptor limit leaves beside those already open. Counted exactly only
// when the limit is small; otherwise a guess that leaves a margin.
int platform_descriptors_left(int limit);

// Makes threads started from now on reserve stacks of about this size: the
// counting threads need little, and a memory limit counts what is reserved.
void platform_limit_thread_stacks(std::size_t bytes);

// How many processors the process may run on: those its affinity allows,
// and no more than a CPU quota of its control group grants. At least 1.
int platform_available_processors();

// Whether an error number says that memory ran out.
bool platform_out_of_memory(int error);

// The error number that an interrupted call reports.
int platform_interrupted_error();

// A short text that names an error number.
const char* platform_error_text(int error);
