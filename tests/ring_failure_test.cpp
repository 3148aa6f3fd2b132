// A ring that fails, whole or while a file is read on, changes nothing in
// the report: the files it held are counted again with the blocking calls,
// the run neither hangs nor ends early, and nothing is said about it. Each
// thread opens its ring from its first file, on a tree whose files end
// either side of every block size the readers use.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "expected_report.h"
#include "platform/file_ring.h"
#include "program_runner.h"
#include "source_text.h"

namespace {

// Each side of the first block (32 KiB), the later blocks (128 KiB) and a
// first block and one later block (160 KiB), a megabyte, and many small
// files between them, in three directories.
void make_edge_tree(const temporary_tree& tree)
{
    const std::size_t sizes[] = {32767, 32768, 32769, 131071, 131072, 131073, 163839, 163840, 163841, 1 << 20, 0, 1};
    unsigned seed = 0;
    for (const char* directory : {"a", "b", "b/c"}) {
        tree.make_directory(directory);
        for (std::size_t i = 0; i < sizeof sizes / sizeof *sizes; ++i)
            tree.write(std::string(directory) + "/edge" + std::to_string(i) + ".c",
                       source_text_of_size(sizes[i], ++seed));
        for (int i = 0; i < 250; ++i)
            tree.write(std::string(directory) + "/small" + std::to_string(i) + ".h",
                       source_text_of_size(100 + 97 * static_cast<std::size_t>(i), ++seed));
    }
}

program_result run_on(const temporary_tree& tree, int threads, const char* read_path,
                      const std::string& failing_submits)
{
    run_settings settings;
    settings.directory = tree.root();
    settings.threads = threads;
    settings.this_build = true;
    settings.failing_submits = failing_submits;
    settings.environment = {{"TALLYX_IO", read_path}, {"TALLYX_RING_AFTER", "0"}};
    return run_tallyx({"-s", "-v", "-d", ".", "c", "h"}, settings);
}

struct failing_case {
    const char* submits;
    const char* what;
};

const failing_case failing_cases[] = {
    {"more", "a submit fails while a file is read on"},
    {"1+", "every submit fails"},
    {"3", "one submit fails early"},
    {"30+", "every submit fails from the 30th on"},
    {"50+", "every submit fails from the 50th on"},
    {"3k", "one submit fails once the kernel has its requests"},
    {"30+k", "every submit fails from the 30th on, once the kernel has its requests"},
    // The kernel goes on holding a read of each failed ring: its close leaves that read its blocks.
    {"30+kh", "every submit fails from the 30th on, the kernel holding one of its reads"},
    {"3kh", "one submit fails early, the kernel holding one of its reads"},
};

class failing_ring : public testing::TestWithParam<failing_case> {};

TEST_P(failing_ring, gives_the_blocking_report)
{
    POSIX_ONLY("preloaded faults");
    if (!ring_reaches_faults()) GTEST_SKIP() << "no file ring here";
    temporary_tree tree;
    make_edge_tree(tree);
    const program_result blocking = run_on(tree, 1, "read", "");
    ASSERT_EQ(blocking.status, 0);
    ASSERT_EQ(blocking.err, "");
    for (int threads : {2, 8, 64}) {
        SCOPED_TRACE(std::string(GetParam().what) + ", " + std::to_string(threads) + " threads");
        const program_result run = run_on(tree, threads, "ring", GetParam().submits);
        EXPECT_NE(run.fault_log.find("submit"), std::string::npos) << "no submit failed";
        if (std::strchr(GetParam().submits, 'h')) {
            EXPECT_NE(run.fault_log.find("held-read"), std::string::npos) << "no read was held";
        }
        EXPECT_TRUE(same_report(blocking.out, run.out));
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
}

void PrintTo(const failing_case& c, std::ostream* out) { *out << "submits " << c.submits << ": " << c.what; }

INSTANTIATE_TEST_SUITE_P(ring, failing_ring, testing::ValuesIn(failing_cases),
                         [](const testing::TestParamInfo<failing_case>& info) {
                             std::string name;
                             for (const char* c = info.param.submits; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// Without failures, the ring reads every edge as the blocking calls do.
TEST(ring, reads_every_block_edge_as_the_blocking_calls_do)
{
    POSIX_ONLY("the blocking report of the same build");
    temporary_tree tree;
    make_edge_tree(tree);
    const program_result blocking = run_on(tree, 1, "read", "");
    ASSERT_EQ(blocking.status, 0);
    for (int threads : {1, 2, 8, 64}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const program_result run = run_on(tree, threads, "ring", "");
        EXPECT_TRUE(same_report(blocking.out, run.out));
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
}

// Under a limit on descriptors shorter than its table of slots, no ring is
// had, and the limit stays what it was: the run's budget of descriptors
// was made from it.
TEST(ring, is_not_had_beyond_the_limit_on_descriptors)
{
    if (!ring_reaches_faults()) GTEST_SKIP() << "no file ring here";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 14;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(3);
        platform_file_ring* const ring = platform_open_file_ring(16);
        const bool opened = ring != nullptr;
        platform_close_file_ring(ring);
        rlimit after{};
        getrlimit(RLIMIT_NOFILE, &after);
        _exit(opened ? 1 : after.rlim_cur != 14 ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a ring was had; 2: the limit was changed";
    // Within the limit, a ring is had.
    platform_file_ring* const ring = platform_open_file_ring(8);
    EXPECT_NE(ring, nullptr);
    EXPECT_TRUE(platform_close_file_ring(ring));
}

}  // namespace
