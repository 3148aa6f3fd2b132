// Runs the built tallyx binary in a directory and captures everything it
// does: standard output, standard error and the exit status.
#pragma once

#include <string>
#include <vector>

struct program_result {
    std::string out;
    std::string err;
    int status = -1;  // the exit status as the shell sees it (0 to 255), or 128 + signal
};

struct run_settings {
    std::string directory;  // the working directory of the run
    bool output_to_full_device = false;
    bool unprivileged = false;  // drop root before the run, so that permissions apply
};

program_result run_tallyx(const std::vector<std::string>& arguments, const run_settings& settings);

// The tests drive another build of the program when TALLYX_TEST_COMMAND is
// set: the words of a command that runs it (such as "wine tallyx.exe"). With
// TALLYX_TEST_WINDOWS set as well, the program is the Windows build: its CR LF
// line ends are folded to LF before comparing, and the tests that need what
// only POSIX systems have (links, special files, permissions) skip.
bool testing_windows_binary();

// Skips a test that needs what only POSIX systems have.
#define POSIX_ONLY(why) \
    if (testing_windows_binary()) GTEST_SKIP() << why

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
    void write(const std::string& relative, const std::string& contents) const;
    void make_directory(const std::string& relative) const;

private:
    std::string root_;
};

// The banner and the empty line after it, with which every run begins.
extern const std::string banner;

// The two lines that head every verbose table, under its "Directory:" line.
extern const std::string table_header;

// The extension list line and the empty line after it, for a list text such as ".c and .h".
std::string listing(const std::string& list);
