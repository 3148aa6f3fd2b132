// Runs the built tallyx binary in a directory and captures everything it
// does: standard output, standard error and the exit status.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

struct program_result {
    std::string out;
    std::string err;
    int status = -1;  // the exit status as the shell sees it (0 to 255), or 128 + signal
    // With open_fault set, a line for each fault injected ("EMFILE name");
    // empty when none was, as in a build that the fault library cannot reach.
    std::string fault_log;
    // With resize_on_progress: how much of the error output had come when the terminal was resized.
    std::size_t resized_at = 0;
};

struct run_settings {
    std::string directory;  // the working directory of the run
    bool output_to_full_device = false;
    bool unprivileged = false;                   // drop root before the run, so that permissions apply
    int threads = 0;                             // TALLYX_THREADS for the run; 0: the suite's current thread count
    int max_descriptors = 0;                     // a limit on open descriptors for the run; 0: none
    int inherited_descriptors = 0;               // descriptors the run is handed open beside the three streams
    std::optional<std::string> threads_setting;  // TALLYX_THREADS exactly as given, instead of threads
    bool this_build = false;  // run the binary built with the tests, whatever TALLYX_TEST_COMMAND says
    int processors = 0;       // run on the first this many processors only; 0: on all
    // Opens that fail on cue (tests/faults/open_faults.cpp): "name:EMFILE:1",
    // "name:ENFILE:0" (always), "name:vanish:0", "*:count:0" (every open is
    // logged, none fails), "name:fifowriter:0" (a pipe that a writer holds
    // takes its place). Empty: none.
    std::string open_fault;
    std::string failing_buffer;  // the read buffer allocations that fail: "1" the first, "2+" the second on; "": none
    // The ring's submits that fail without reaching the kernel: "30" the
    // 30th, "30+" the 30th on, "more" the first that carries a further read
    // of a file; with a k after it ("3k"), the kernel takes the requests
    // of the failing submit first; "": none.
    std::string failing_submits;
    bool short_reads = false;     // every read of a file, blocking or on the ring, gives at most half of what it asks
    bool failing_lock = false;    // every lock of a mutex fails (EINVAL)
    bool slow_fstat = false;      // every fstat pauses 2 ms first: what a file is, looked at slowly
    int time_limit_seconds = 60;  // a run still going then is ended by SIGALRM (status 142)
    // Standard output as a pipe: the test reads this many lines from it and
    // closes it; -1: not a pipe. The output is what was read.
    int read_lines_then_close = -1;
    bool nonblocking_pipe = false;  // standard output a non-blocking pipe, read only after the run,
    int slow_reader_ms = 0;         // or, when set, 4 KiB at a time with this pause before each;
                                    // with read_lines_then_close, the pause before the close
    bool output_socket = false;     // with a pipe setting: a socket of a socketpair in place of the pipe
    bool unread_pipe = false;       // standard output a pipe that is read only after the run
    bool ignore_sigpipe = false;    // the run starts with SIGPIPE ignored
    std::size_t max_memory = 0;     // a limit on the run's address space in bytes; 0: none
    // Standard error a pseudo-terminal; the error output is all that came to it, as the terminal
    // has it (each LF the program writes arrives as CR LF).
    bool error_to_terminal = false;
    int terminal_columns = 0;  // with error_to_terminal: the terminal's width; 0: none set
    // Standard output and error both one pseudo-terminal, as a user's; the
    // output is all that came to it, each CR LF read back as LF.
    bool output_to_terminal = false;
    // With output_to_terminal: the terminal handed over non-blocking, and read with the pause of
    // slow_reader_ms before each read.
    bool nonblocking_terminal = false;
    int signal_on_progress = 0;     // with error_to_terminal: sent once the progress line shows
    int resize_on_progress = 0;     // with error_to_terminal: the terminal's new width once the line shows (SIGWINCH)
    bool stop_on_progress = false;  // with error_to_terminal: stopped (SIGTSTP) once the line shows, then continued
    bool closed_pipe = false;       // standard output a pipe whose reader is gone before the run starts
    std::vector<std::pair<std::string, std::string>> environment;  // set for the run
    bool refuse_file_ring = false;  // the run in a sandbox that refuses io_uring_setup (EPERM)
};

program_result run_tallyx(const std::vector<std::string>& arguments, const run_settings& settings);

// The same, in a directory (settings.directory is set to it).
program_result run_in(const std::string& directory, const std::vector<std::string>& arguments,
                      run_settings settings = {});

// The tests drive another build of the program when TALLYX_TEST_COMMAND is
// set: the words of a command that runs it (such as "wine tallyx.exe"). With
// TALLYX_TEST_WINDOWS set as well, the program is the Windows build: its CR LF
// line ends are folded to LF before comparing, and the tests that need what
// only POSIX systems have (links, special files, permissions) skip.
bool testing_windows_binary();

// The program under test is the binary built with the tests (no
// TALLYX_TEST_COMMAND): only it can take the preloaded fault library and a
// limit on its own memory.
bool testing_this_build();

// Whether a run dropped to an unprivileged user meets permissions: on POSIX
// systems, and for the Windows build under Wine where the user it drops to
// has a Wine prefix of its own (TALLYX_TEST_WINE_USER_HOME).
bool permissions_reach_the_program();

// Skips a test that needs permissions to apply to the program.
#define PERMISSIONS_NEEDED() \
    if (!permissions_reach_the_program()) GTEST_SKIP() << "permissions that apply to the program"

// Skips a test that needs what only POSIX systems have.
#define POSIX_ONLY(why) \
    if (testing_windows_binary()) GTEST_SKIP() << why

// With TALLYX_TEST_NO_RING set, every run is in a sandbox that refuses
// io_uring_setup, as refuse_file_ring puts one run.
//
// The runs read files on the path that TALLYX_TEST_IO names (TALLYX_IO:
// "read" or "ring"), unless a test sets TALLYX_IO in its environment; unset,
// on the program's default.

// The read paths a test of failures runs on: the blocking calls, and the
// file ring (which the program falls back from where the system has none).
inline const char* const both_read_paths[] = {"read", "ring"};

// Whether runs of this build on the ring path read through a file ring, so
// that the fault library reaches the ring's opens: the build has one and the
// system gives one here.
bool ring_reaches_faults();

// The thread counts that the whole-program suites run at: 1, 2 and 8, or the
// one count that TALLYX_TEST_THREADS names.
std::vector<int> suite_thread_counts();

// A whole-program test that runs once for each of the suite thread counts;
// run_tallyx uses the count of the test being run.
class threaded_run : public testing::TestWithParam<int> {
protected:
    void SetUp() override;
};

// Instantiates a suite of threaded_run tests over the suite thread counts.
#define RUN_AT_SUITE_THREAD_COUNTS(suite)                         \
    INSTANTIATE_TEST_SUITE_P(                                     \
        threads, suite, testing::ValuesIn(suite_thread_counts()), \
        [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "_threads"; })

// How the program under test names an absolute path of the test tree.
std::string native_path(const std::string& path);

// The running user is root (permissions do not stop root; tests drop privileges for that).
bool running_as_root();

// A temporary directory tree, removed with everything in it at the end of the test.
class temporary_tree {
public:
    temporary_tree();
    ~temporary_tree();
    temporary_tree(const temporary_tree&) = delete;
    temporary_tree& operator=(const temporary_tree&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }
    void write(const std::string& relative, const std::string& contents) const;  // its directories made first
    void make_directory(const std::string& relative) const;

private:
    std::string root_;
};

// Files of three lines each ("int x;", "// y", an empty line), f0.c to
// f<files - 1>.c, spread over the directories in turn ("" is the root),
// which are made first.
void write_small_files(const temporary_tree& tree, const std::vector<std::string>& directories, int files);

// The banner and the empty line after it, with which every run begins.
extern const std::string banner;

// The two lines that head every verbose table, under its "Directory:" line.
extern const std::string table_header;

// The extension list line and the empty line after it, for a list text such as ".c and .h".
std::string listing(const std::string& list);
