// Trees nobody cleaned: odd names, binary contents, files that fail while
// being read, special files, output that goes nowhere. The run must finish
// with the documented message and status, and count what it can.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

#include "expected_report.h"
#include "program_runner.h"
#include "scanner/line_tally.h"
#include "scanner/scan_memory.h"
#include "token_tally.h"

namespace {

class bad_input : public threaded_run {};

// The row that the scanner's in-memory entry gives for a file's bytes.
std::string expected_row(const std::string& contents, const std::string& name)
{
    return expected_row(tally_of_tokens(scan_memory(contents, scan_path::plain).tokens), name);
}

TEST_P(bad_input, names_are_printed_as_given_never_as_formats)
{
    POSIX_ONLY("names with new lines and bytes outside the code page");
    temporary_tree tree;
    const std::vector<std::string> names = {"%s%n%x.c", "with space.c", "new\nline.c", "\xff\xfe-not-utf8.c"};
    for (const std::string& name : names) tree.write(name, "x\n");
    tree.make_directory("%n%s dir");
    tree.write("%n%s dir/inner.c", "x\n");
    const program_result result = run_in(tree.root(), {"-s", "-v", "-d", ".", "c"});
    std::string rows;
    for (const std::string& name : {names[0], names[2], names[1], names[3]}) rows += expected_row("x\n", name);
    EXPECT_EQ(result.out.substr(0, result.out.find("\nProcessed")),
              banner + listing(".c") + "Directory: .\n\n" + table_header + rows + "\n" + "Directory: %n%s dir\\\n\n" +
                  table_header + expected_row("x\n", "inner.c") + "\n");
    EXPECT_NE(result.out.find("Processed 5 files in 2 directories\n"), std::string::npos);
    EXPECT_EQ(result.status, 0);
}

TEST_P(bad_input, binary_contents_are_counted_like_any_bytes)
{
    temporary_tree tree;
    const std::string nul_bytes(100000, '\0');
    std::string random_bytes(300000, '\0');  // more than two read blocks
    std::mt19937 random(6);
    for (char& c : random_bytes) c = static_cast<char>(random());
    tree.write("zeros.c", nul_bytes);
    tree.write("random.c", random_bytes);
    const program_result result = run_in(tree.root(), {"-v", "-d", ".", "c"});
    const std::string expected_start = banner + listing(".c") + "Directory: .\n\n" + table_header;
    ASSERT_EQ(result.out.substr(0, expected_start.size()), expected_start);
    // Lone CRs in the random bytes make the default rule copy LFs into the report before its row.
    const std::string copied(scan_memory(random_bytes, scan_path::plain).default_rule_bytes);
    const std::string rows = copied + expected_row(random_bytes, "random.c") + expected_row(nul_bytes, "zeros.c");
    EXPECT_EQ(result.out.substr(expected_start.size(), rows.size()), rows);
    EXPECT_EQ(result.status, 0);
}

// Sizes at the read block's edges: the read that would find the end is left
// out only when a short read brings the count to the size.
TEST_P(bad_input, files_at_read_block_edges)
{
    temporary_tree tree;
    std::string rows;
    const std::size_t block = 128 * 1024;
    for (const std::size_t size : {block - 1, block, block + 1, 2 * block, 2 * block + 7}) {
        std::string contents(size, 'x');
        for (std::size_t i = 99; i < size; i += 100) contents[i] = '\n';
        contents[size - 1] = size % 2 ? '{' : '\n';
        const std::string name = "size" + std::to_string(size) + ".c";
        tree.write(name, contents);
        rows += expected_row(contents, name);
    }
    const program_result result = run_in(tree.root(), {"-v", "-d", ".", "c"});
    EXPECT_EQ(result.out.substr(0, result.out.find("\nProcessed")),
              banner + listing(".c") + "Directory: .\n\n" + table_header + rows + "\n");
    EXPECT_EQ(result.status, 0);
}

TEST_P(bad_input, read_failure_is_fatal_with_status_2)
{
    POSIX_ONLY("/proc");
    temporary_tree tree;
    tree.write("a.c", "x\n");
    // Reading a process's own memory at offset 0 fails with an I/O error.
    ASSERT_EQ(symlink("/proc/self/mem", tree.path("mem.c").c_str()), 0);
    const program_result result = run_in(tree.root(), {"-v", "-d", ".", "c"});
    EXPECT_EQ(result.out, banner + listing(".c") + "Directory: .\n\n" + table_header + expected_row("x\n", "a.c"));
    EXPECT_EQ(result.err, "input in flex scanner failed\n");
    EXPECT_EQ(result.status, 2);
}

TEST_P(bad_input, device_node_is_left_out)
{
    POSIX_ONLY("device nodes");
    if (!running_as_root()) GTEST_SKIP() << "making a device node needs root";
    temporary_tree tree;
    ASSERT_EQ(mknod(tree.path("zero.c").c_str(), S_IFCHR | 0644, makedev(1, 5)), 0);
    tree.write("real.c", "");
    const program_result result = run_in(tree.root(), {"-d", ".", "c"});
    EXPECT_NE(result.out.find("Processed 1 files in 1 directories\n"), std::string::npos);
    EXPECT_EQ(result.status, 0);
}

TEST_P(bad_input, pipe_closed_early_ends_quietly)
{
    POSIX_ONLY("SIGPIPE");
    temporary_tree tree;
    for (int i = 0; i < 2000; ++i) tree.write(std::to_string(i).append(".c"), "x\n");
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipe_ends[1], 1);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        if (chdir(tree.root().c_str()) != 0) _exit(121);
        signal(SIGPIPE, SIG_DFL);
        alarm(60);
        execl(TALLYX_BINARY, TALLYX_BINARY, "-v", "c", static_cast<char*>(nullptr));
        _exit(123);
    }
    close(pipe_ends[1]);
    char first[10];
    ASSERT_GT(read(pipe_ends[0], first, sizeof first), 0);
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Ended by the broken pipe, as command-line tools are, and not by a hang or a crash.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
}

RUN_AT_SUITE_THREAD_COUNTS(bad_input);

}  // namespace
