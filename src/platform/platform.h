// The few operating-system services the program uses: moving the walk from
// directory to directory, holding a directory open, listing it, opening files
// relative to it, reading the working directory, reading files, and what the
// process may use (processors, descriptors, memory).
// Each procedure reports success or failure and an error number, and prints
// nothing; the one implementation in use is chosen by the build.
#pragma once

#include <atomic>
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

// Readies standard output for the report's UTF-8 names, and puts back what it
// changed. On Windows a console is written in UTF-16 (WriteConsoleW), since
// the C runtime would convert the bytes through the ANSI code page; files and
// pipes get the bytes through platform_write_stream.
void platform_prepare_output();
void platform_restore_output();

// Writes all the bytes to standard output (1) or standard error (2) that is
// not a console: on POSIX systems with write, on Windows through the C
// runtime, which makes each LF a CR LF. A stream handed over non-blocking (a
// pipe, a socket, a terminal) whose reader is behind is waited for until it
// has room, as a blocking one waits. False, with error set, once the stream
// takes no more (its reader gone, a full device); what came before is written.
bool platform_write_stream(int stream, const char* bytes, std::size_t size, int& error);

// Whether standard output (1) or standard error (2) is a terminal or a console.
bool platform_is_terminal(int stream);

// Writes text to standard error at once, past any buffer, waiting for room
// as platform_write_stream does; safe in a signal handler on POSIX systems.
// A console on Windows gets it in UTF-16.
void platform_write_error_now(const char* text, std::size_t size);

// Calls handler when the run is interrupted or asked to end (SIGINT,
// SIGTERM, SIGHUP and SIGQUIT, a console's Ctrl+C or close), or when a
// write finds that standard output's reader has gone (SIGPIPE), before the
// run ends as it would have; the handler may only write with
// platform_write_error_now.
void platform_on_interruption(void (*handler)());

// Calls before_stop when the run is stopped from the terminal (SIGTSTP,
// Ctrl+Z), before it stops as it would have; it may only write with
// platform_write_error_now and set atomic flags. Nothing on systems without
// such stops.
void platform_on_stop(void (*before_stop)());

// Calls handler, with the system's code for it, when the process is about
// to end at a fault that nothing handles (on Windows an access violation, a
// stack overflow or another structured exception, which would otherwise end
// it with only that code for a status), before it ends as it would have; the
// handler may only write with platform_write_error_now. Nothing on POSIX
// systems, where the signal that ends the process is named by its status.
void platform_on_crash(void (*handler)(unsigned long code));

// Runs start (which starts a thread) with those signals blocked, so that the
// thread started never takes them: the handler then runs on the thread that
// draws what it erases.
void platform_with_interruptions_blocked(void (*start)(void*), void* context);

// How many columns the terminal or console of a stream has; 0 when unknown.
int platform_terminal_columns(int stream);

// Whether standard output is a console that takes text through platform_write_console.
bool platform_output_is_console();

// Writes UTF-8 (WTF-8) text to the console, each LF as the console's line
// end; bytes that are not UTF-8 show as U+FFFD. False, with error set, when
// the console does not take it all.
bool platform_write_console(const char* bytes, std::size_t size, int& error);

// A directory held open, so that its files can be opened relative to it from
// any thread while the walk moves on. On POSIX systems it holds a descriptor,
// on Windows a full path.
struct platform_directory;

// The directory the walk is in. The walk enters the start directory, then
// enters a subdirectory of the directory it is in by name, and leaves it for
// its parent; each returns false, with error set, when the directory cannot
// be entered. On POSIX systems this is the working directory, which a change
// of directory moves; on Windows the process's working directory never moves
// and the walk keeps a full path of its own.
bool platform_enter_start_directory(const char* path, int& error);
bool platform_enter_subdirectory(const char* name, int& error);
bool platform_leave_subdirectory(int& error);

// Enters a subdirectory of the directory the walk is in that is held
// already (a lister held it by its path): the same test of whether it can be
// entered as by name, and the walk is then in just the directory held.
bool platform_enter_held_directory(const platform_directory* directory, int& error);

// Holds the directory the walk is in. Returns nullptr and sets error when it
// cannot be opened for reading.
platform_directory* platform_hold_directory(int& error);

// Holds a directory below a held one by its path from there: names joined
// by '/'. Safe on any thread; returns nullptr and sets error when it cannot
// be opened for reading.
platform_directory* platform_hold_directory_below(const platform_directory* base, const std::string& path, int& error);

// Closes a held directory; the walk's position (below) is left as it is.
void platform_close_directory(platform_directory* directory);

// The directory the walk is in, reached through the walk's position itself
// and holding no descriptor: for a run with none to spare, whose files are
// then opened, and its listing read, while the walk is still there. nullptr
// where holding a directory never needs a descriptor (Windows).
platform_directory* platform_walk_position();
bool platform_is_walk_position(const platform_directory* directory);

struct directory_listing;

// Starts listing a held directory. Returns nullptr and sets error when the
// listing cannot be started (it may need a descriptor of its own).
directory_listing* platform_open_listing(const platform_directory* directory, int& error);

// The next entry of the listing: false once there is none left, or the
// listing failed (platform_listing_failed). Every entry is given, "." and
// ".." and hidden ones included.
bool platform_next_entry(directory_listing* listing, std::string& name, entry_kind& kind);

// Whether the listing ended because reading it failed, not at its end.
bool platform_listing_failed(const directory_listing* listing);

void platform_close_listing(directory_listing* listing);

// The process's working directory as an absolute path, of any length.
bool platform_current_directory(std::string& path, int& error);

// An open file: a plain handle, so that opening one allocates nothing. What
// was opened may not be the regular file that was listed (a pipe, a device
// or a directory may have taken its place): its type is asked of it
// (platform_regular_file_size) before it is read.
struct platform_file {
    int descriptor = -1;
};

// Opens a file of a held directory, by its bare name, for reading its bytes as
// they are, never waiting for a special file that took its place. False, with
// error set, on failure. Safe on any thread.
bool platform_open_file(const platform_directory* directory, const char* name, platform_file& file, int& error);

// Whether an open failed because the name is no longer a file that can be
// read (a socket, a device without a driver): such an entry is left out.
bool platform_not_a_file(int error);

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

// Grows the process's table of descriptors, now, to hold count more than it
// holds: a table that grows while threads run waits for all of them to pass
// a quiet point, and every open of every thread waits with it.
void platform_size_descriptor_table(int count);

// Sleeping until a word changes, with no lock and nothing that the end of the
// process tears down while a thread sleeps (the C++ library's waiting does
// keep such things on some systems). The caller sleeps while the word still
// holds seen, and may wake early; a waker changes the word first, then wakes
// one sleeper or all.
void platform_wait_while(const std::atomic<unsigned>& word, unsigned seen);
void platform_wake_one(std::atomic<unsigned>& word);
void platform_wake_all(std::atomic<unsigned>& word);

// Makes threads started from now on reserve stacks of about this size: the
// counting threads need little, and a memory limit counts what is reserved.
void platform_limit_thread_stacks(std::size_t bytes);

// How many processors the process may run on: those its affinity allows,
// and no more than a CPU quota of its control group grants. At least 1.
int platform_available_processors();

// What the system tells of the processors and their load when the run
// starts: read once, at the first call, so that the thread count and the
// run's processors come from the same reading.
struct processor_load {
    // Processors the affinity mask allows the process to run on; at least 1.
    int allowed = 1;
    // Processors the system has online; 0 where it does not tell.
    int online = 0;
    // The most processors a CPU quota of the process's control group
    // grants, rounded up; 0 for none.
    int quota = 0;
    // Threads of other processes running or waiting to run, on the whole
    // system (0 where the system does not tell). Where they run it does not
    // tell as cheaply: each task's stat line has it, but reading them all
    // takes longer than a small run.
    int running_elsewhere = 0;
};
const processor_load& platform_processor_load();

// The most memory (address space) the process may have, in bytes, or 0 when
// no limit is set.
unsigned long long platform_memory_limit();

// Whether an error number says that memory ran out.
bool platform_out_of_memory(int error);

// The error number that an interrupted call reports.
int platform_interrupted_error();

// The error number of a failed write to standard output, as the reason it
// failed: on Windows the C runtime reports a pipe whose reader has gone as
// EINVAL, which is EPIPE here.
int platform_output_error(int error);

// A short text that names an error number.
const char* platform_error_text(int error);
