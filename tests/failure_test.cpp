// Runs that fail outside the tree: standard output that cannot be written
// (a reader gone with SIGPIPE ignored, a full non-blocking pipe, a full
// device), read buffers that cannot be had, and a limit on memory. The rule
// is the same at every thread count: a failed write ends the run at once with
// its reason and status 2, the output a prefix of the report; a worker
// without a buffer does not start; any other want of memory ends the run
// like the scanner's, never with an abort.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "expected_report.h"
#include "program_runner.h"

namespace {

const std::string out_of_memory = "out of dynamic memory in yy_create_buffer()\n";
// Memory ran short for the walk's names or the report, not for a read buffer.
const std::string report_out_of_memory = "tallyx: out of memory for the names of the tree and the report\n";

bool is_out_of_memory(const std::string& err) { return err == out_of_memory || err == report_out_of_memory; }

// Directories of files of a few lines each.
void make_tree(const temporary_tree& tree, int directories, int files_each)
{
    std::vector<std::string> names;
    for (int d = 0; d < directories; ++d) names.push_back(std::string("d").append(std::to_string(d)));
    write_small_files(tree, names, directories * files_each);
}

program_result run(const temporary_tree& tree, int threads, run_settings settings = {})
{
    settings.directory = tree.root();
    settings.threads = threads;
    return run_tallyx({"-s", "-v", "-d", ".", "c"}, settings);
}

bool is_prefix(const std::string& prefix, const std::string& whole)
{
    return prefix.size() <= whole.size() && whole.compare(0, prefix.size(), prefix) == 0;
}

int lines_of(const std::string& text)
{
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

// The reason given is the broken pipe, on Windows too, where the C runtime
// calls it an invalid argument.
TEST(failures, reader_gone_with_sigpipe_ignored_ends_the_run)
{
    temporary_tree tree;
    make_tree(tree, 20, 1000);
    for (int threads : {1, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        run_settings settings;
        settings.ignore_sigpipe = true;
        settings.read_lines_then_close = 1;
        settings.open_fault = "*:count:0";  // counts the files opened
        const program_result result = run(tree, threads, settings);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "tallyx: cannot write standard output: Broken pipe\n");
        EXPECT_TRUE(is_prefix(result.out, banner));
        // Stopped at the failed write: the walk got no further than the window beyond it.
        if (!result.fault_log.empty()) {
            EXPECT_LT(lines_of(result.fault_log), 10000);
        }
    }
}

// A pipe handed over non-blocking that the reader drains slowly: each write
// waits until the reader takes it, and the whole report arrives.
TEST(failures, pipe_handed_over_non_blocking_gets_the_whole_report)
{
    POSIX_ONLY("pipes");
    temporary_tree tree;
    make_tree(tree, 4, 1000);  // some 240 KB of report, far more than a pipe holds
    const program_result whole = run(tree, 1);
    ASSERT_EQ(whole.status, 0);
    for (int threads : {1, 2, 8}) {
        for (int pause_ms : {1, 20}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, reading every " + std::to_string(pause_ms) + " ms");
            run_settings settings;
            settings.nonblocking_pipe = true;
            settings.slow_reader_ms = pause_ms;
            const program_result result = run(tree, threads, settings);
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.out, whole.out);
        }
    }
}

// Standard output of every kind handed over non-blocking, read slowly: a
// socket, a pipe that the run cannot open again as its own (it runs as
// another user than the pipe's), a terminal, whose standard error is the
// same description. Each write waits for room, and the whole report arrives.
TEST(failures, non_blocking_output_of_every_kind_gets_the_whole_report)
{
    POSIX_ONLY("sockets, pipes and terminals");
    temporary_tree tree;
    make_tree(tree, 10, 1000);  // some 600 KB of report, more than a socket's buffer holds
    run_settings plain;
    plain.unprivileged = true;
    const program_result whole = run(tree, 1, plain);
    ASSERT_EQ(whole.status, 0);
    struct output_case {
        const char* kind;
        bool socket, unprivileged, terminal;
    };
    std::vector<output_case> cases = {{"socket", true, false, false}, {"terminal", false, false, true}};
    if (permissions_reach_the_program()) cases.push_back({"pipe of another user", false, true, false});
    for (const output_case& c : cases) {
        for (int threads : {1, 8}) {
            SCOPED_TRACE(std::string(c.kind) + ", " + std::to_string(threads) + " threads");
            run_settings settings;
            settings.slow_reader_ms = 1;
            settings.unprivileged = c.unprivileged;
            settings.environment = {{"TALLYX_PROGRESS", "0"}};
            if (c.terminal) {
                settings.output_to_terminal = true;
                settings.nonblocking_terminal = true;
            } else {
                settings.nonblocking_pipe = true;
                settings.output_socket = c.socket;
            }
            const program_result result = run(tree, threads, settings);
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.err, "");
            EXPECT_TRUE(result.out == whole.out) << result.out.size() << " bytes of " << whole.out.size();
        }
    }
}

// A non-blocking socket whose reader goes while the run waits for room: the
// run stops at once with the reason.
TEST(failures, non_blocking_socket_whose_reader_goes_ends_the_run)
{
    POSIX_ONLY("sockets");
    temporary_tree tree;
    make_tree(tree, 10, 1000);
    for (int threads : {1, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        run_settings settings;
        settings.nonblocking_pipe = true;
        settings.output_socket = true;
        settings.ignore_sigpipe = true;
        settings.read_lines_then_close = 1;
        settings.slow_reader_ms = 300;  // the socket full long before
        const program_result result = run(tree, threads, settings);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "tallyx: cannot write standard output: Broken pipe\n");
        EXPECT_TRUE(is_prefix(result.out, banner));
    }
}

TEST(failures, full_device_in_the_middle_of_the_report)
{
    temporary_tree tree;
    make_tree(tree, 4, 500);
    for (int threads : {1, 2, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        run_settings settings;
        settings.output_to_full_device = true;
        const program_result result = run(tree, threads, settings);
        EXPECT_EQ(result.err, "tallyx: cannot write standard output: No space left on device\n");
        EXPECT_EQ(result.status, 2);
    }
}

TEST(failures, worker_without_a_read_buffer_does_not_start)
{
    POSIX_ONLY("preloaded faults");
    temporary_tree tree;
    make_tree(tree, 6, 50);
    const program_result whole = run(tree, 1);
    ASSERT_EQ(whole.status, 0);
    const auto failing = [](const char* buffers) {
        run_settings settings;
        settings.failing_buffer = buffers;
        return settings;
    };
    // The walk's thread has its buffer when it first counts a file, and asks again at the next file
    // should it have none; a worker's buffer comes before the worker. One thread needs one buffer:
    // when none can be had, the run ends for want of memory, as the scanner's did. With workers, a
    // worker without a buffer does not start: the run goes on with the others, or on the walk's
    // thread. Which buffer is the first depends on which thread asks first, so only the lasting
    // failure is a fixed outcome with one thread.
    const program_result none = run(tree, 1, failing("1+"));
    if (none.fault_log.empty()) GTEST_SKIP() << "the fault library does not reach this build";
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, out_of_memory);
    EXPECT_TRUE(is_prefix(none.out, whole.out));
    EXPECT_TRUE(same_report(whole.out, run(tree, 1, failing("2+")).out));
    for (int threads : {2, 8}) {
        for (const char* buffers : {"2", "2+", "3+"}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, failing buffers " + buffers);
            const program_result result = run(tree, threads, failing(buffers));
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.err, "");
            EXPECT_TRUE(same_report(whole.out, result.out));
        }
    }
}

// A failure that the program has no path for (here the lock of a mutex,
// whose exception nothing catches) still says why, and ends with
// the status of other fatal ends, never with an abort and only the C++
// runtime's words; what standard output has then is the report's beginning.
TEST(failures, uncaught_exception_says_why_with_status_2)
{
    POSIX_ONLY("preloaded faults");
    temporary_tree tree;
    make_tree(tree, 6, 50);
    const program_result whole = run(tree, 1);
    ASSERT_EQ(whole.status, 0);
    run_settings settings;
    settings.failing_lock = true;
    for (int threads : {2, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const program_result result = run(tree, threads, settings);
        if (result.fault_log.empty()) GTEST_SKIP() << "the fault library does not reach this build";
        EXPECT_EQ(result.err, "tallyx: internal error: Invalid argument\n");
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(is_prefix(result.out, whole.out));
    }
}

// Skips a test that limits the program's address space where the limit
// cannot hold it alone, or a sanitizer's reserve would exceed it.
#ifdef TALLYX_TEST_SANITIZED
#define ADDRESS_SPACE_LIMITS_NEEDED() GTEST_SKIP() << "a sanitizer reserves more address space than any limit allows"
#else
#define ADDRESS_SPACE_LIMITS_NEEDED()   \
    POSIX_ONLY("address space limits"); \
    if (!testing_this_build()) GTEST_SKIP() << "the limit would hold the command that runs the program too"
#endif

// Just above what the program needs to be loaded, memory runs out before the
// report begins, even for the exception that says so: the run still ends
// with the out-of-memory message and status 2, never an abort.
TEST(failures, narrowest_memory_limits_end_with_the_message)
{
    ADDRESS_SPACE_LIMITS_NEEDED();
    temporary_tree tree;
    make_tree(tree, 4, 50);
    // Where the program is first loaded depends on how it is linked: found
    // in steps, and the limits tried from a little above, since for a few
    // KiB above it the loader itself may fail before the program runs
    // (glibc's set-up of thread-local storage, at 3892 to 3898 KiB for one
    // build, ends in a segmentation fault).
    std::size_t loaded = 2048;
    for (; loaded < 16384; loaded += 25) {
        run_settings settings;
        settings.max_memory = loaded << 10;
        if (run(tree, 1, settings).status != 127) break;
    }
    int ended = 0;
    for (std::size_t kibibytes = loaded + 64; kibibytes <= loaded + 964; kibibytes += 25)
        for (int threads : {1, 8}) {
            SCOPED_TRACE(std::to_string(kibibytes) + " KiB, " + std::to_string(threads) + " threads");
            run_settings settings;
            settings.max_memory = kibibytes << 10;
            const program_result result = run(tree, threads, settings);
            if (result.status == 127) continue;  // too little for the loader to map the program
            EXPECT_TRUE(result.status == 0 || result.status == 2) << result.status << ": " << result.err;
            if (result.status == 2) {
                EXPECT_TRUE(is_out_of_memory(result.err)) << result.err;
                ++ended;
            }
        }
    EXPECT_GT(ended, 0) << "no limit tried was narrow enough";
}

TEST(failures, memory_limit_gives_the_one_thread_outcome_or_an_orderly_end)
{
    ADDRESS_SPACE_LIMITS_NEEDED();
    temporary_tree tree;
    make_tree(tree, 50, 1000);  // enough names listed ahead and files waiting at 256 threads to fill a limit
    const program_result whole = run(tree, 1);
    ASSERT_EQ(whole.status, 0);
    int completed = 0;
    // A thread's stack, a worker's buffer and the report's entries all take address space: the
    // limits go in steps finer than most of them.
    for (std::size_t kibibytes = 6000; kibibytes <= 24000; kibibytes += 1500) {
        run_settings settings;
        settings.max_memory = kibibytes << 10;
        const program_result one = run(tree, 1, settings);
        if (one.status == 127) continue;  // too little for the loader to map the program
        if (one.status == 0) {
            EXPECT_TRUE(same_report(whole.out, one.out))
                << kibibytes << " KiB: a completed run must be the whole report";
        } else {
            EXPECT_EQ(one.status, 2) << kibibytes << " KiB";
            EXPECT_TRUE(is_out_of_memory(one.err)) << kibibytes << " KiB: " << one.err;
        }
        for (int threads : {8, 64, 256}) {
            SCOPED_TRACE(std::to_string(kibibytes) + " KiB, " + std::to_string(threads) + " threads");
            const program_result many = run(tree, threads, settings);
            if (one.status == 0) {
                EXPECT_TRUE(same_report(whole.out, many.out));
                EXPECT_EQ(many.err, "");
                EXPECT_EQ(many.status, 0);
            } else {  // too little even for one thread: an orderly end
                EXPECT_TRUE(many.status == 0 || many.status == 2) << many.status;
                if (many.status == 2) {
                    EXPECT_TRUE(is_out_of_memory(many.err)) << many.err;
                }
            }
        }
        completed += one.status == 0;
    }
    EXPECT_GT(completed, 0) << "no limit tried lets the run complete";
}

}  // namespace
