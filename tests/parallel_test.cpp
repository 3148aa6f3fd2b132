// Counting on many threads gives the one-thread report, byte for byte: on a
// busy tree with every kind of failure, at many thread counts, and with
// fewer descriptors than the threads would like to hold open.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "expected_report.h"
#include "program_runner.h"

namespace {

const int many_thread_counts[] = {2, 3, 4, 7, 8, 16, 32, 64};

// Contents that give every kind of line, default-rule bytes included.
const char* const contents[] = {
    "int a;\n// c\n/* x */\n{\n\n", "x /* a\nb */ y // z\n", "a\r\r\nb\r\r\n", "",
    "\"open literal\n}\n",          "/* never closed\n",
};

// Many small files in many directories, a deep chain, files that cannot be
// opened; with fail_read, a file whose read fails in the middle of a
// directory; with locked, a directory in the middle that cannot be entered.
// locked_mode: the permissions of d9/locked (which holds inner/i.c), or -1
// for none of that.
void make_busy_tree(const temporary_tree& tree, bool fail_read, int locked_mode)
{
    for (int d = 0; d < 12; ++d) {
        const std::string dir = std::string("d").append(std::to_string(d));  // not "d" + ...: a false -Wrestrict
        tree.make_directory(dir + "/sub");
        for (int f = 0; f < 40; ++f) {
            const std::string name = dir + "/f" + std::to_string(f) + ".c";
            tree.write(name, contents[(d + f) % 6]);
            tree.write(dir + "/sub/s" + std::to_string(f) + ".h", contents[f % 6]);
        }
    }
    std::string chain = "chain";
    for (int level = 0; level < 40; ++level) {
        chain += "/c";
        tree.make_directory(chain);
        tree.write(chain + "/level.c", contents[level % 6]);
    }
    tree.write("d3/secret.c", "x\n");
    chmod(tree.path("d3/secret.c").c_str(), 0);
    symlink("nowhere.c", tree.path("d4/dangling.c").c_str());
    if (fail_read) symlink("/proc/self/mem", tree.path("d7/f2x.c").c_str());  // between f2.c and f20.c
    if (locked_mode >= 0) {
        tree.make_directory("d9/locked/inner");
        tree.write("d9/locked/inner/i.c", "x\n");
        chmod(tree.path("d9/locked").c_str(), static_cast<mode_t>(locked_mode));
    }
}

// Runs unprivileged, so that permissions apply, unless faults are injected:
// the fault library lies in the build tree, which that user may not reach.
program_result run_at(const temporary_tree& tree, int threads, int max_descriptors = 0,
                      const std::string& open_fault = {}, bool unprivileged = true, const char* read_path = nullptr)
{
    run_settings settings;
    if (read_path) settings.environment.push_back({"TALLYX_IO", read_path});
    settings.directory = tree.root();
    settings.unprivileged = unprivileged && open_fault.empty();
    settings.threads = threads;
    settings.max_descriptors = max_descriptors;
    settings.open_fault = open_fault;
    return run_tallyx({"-s", "-v", "-d", ".", "c", "h"}, settings);
}

void expect_same_report(const program_result& one, const program_result& many, const std::string& what)
{
    EXPECT_TRUE(same_report(one.out, many.out)) << what;
    EXPECT_EQ(many.err, one.err) << what;
    EXPECT_EQ(many.status, one.status) << what;
}

struct tree_case {
    const char* name;
    bool fail_read;
    int locked_mode;
    int status;
    std::string err;
    std::string out_ends_with;
};

const tree_case tree_cases[] = {
    {"completed_run", false, -1, 0, "", "Comment lines per file : 1.00\n\n"},
    {"read_failure_mid_directory", true, -1, 2, "input in flex scanner failed\n",
     "       6      1          2         1/1      2      1  f29.c\n"},
    {"directory_that_cannot_be_entered", false, 0, 254, "", "Can't change directory to locked\n"},
    // Listed ahead by a worker, by its path, yet the walk cannot enter it
    // (the runs are another user's: the bits for others apply).
    {"directory_that_can_be_read_but_not_entered", false, 0704, 254, "", "Can't change directory to locked\n"},
    // Entered, but listed neither ahead nor by the walk: it counts as empty.
    {"directory_that_can_be_entered_but_not_read", false, 0701, 0, "", "Comment lines per file : 1.00\n\n"},
};

void PrintTo(const tree_case& c, std::ostream* out) { *out << c.name; }

// One tree on one read path: a test each, so that they run side by side.
class busy_trees : public testing::TestWithParam<std::tuple<const char*, tree_case>> {};

TEST_P(busy_trees, every_thread_count_gives_the_one_thread_report)
{
    POSIX_ONLY("permissions, links and /proc");
    const char* const read_path = std::get<0>(GetParam());
    const tree_case& c = std::get<1>(GetParam());
    temporary_tree tree;
    make_busy_tree(tree, c.fail_read, c.locked_mode);
    const program_result one = run_at(tree, 1);
    // The one-thread report is the reference: check that it ends as it must.
    ASSERT_EQ(one.status, c.status);
    ASSERT_EQ(one.err, c.err);
    ASSERT_GE(one.out.size(), c.out_ends_with.size());
    EXPECT_EQ(one.out.substr(one.out.size() - c.out_ends_with.size()), c.out_ends_with);
    EXPECT_NE(one.out.find("Cannot open file secret.c (Permission denied)\n"), std::string::npos);
    if (c.locked_mode > 0) {
        EXPECT_EQ(one.out.find("i.c"), std::string::npos);
    }
    for (int threads : many_thread_counts)
        expect_same_report(one, run_at(tree, threads, 0, {}, true, read_path), std::to_string(threads) + " threads");
}

void PrintTo(const std::tuple<const char*, tree_case>& c, std::ostream* out)
{
    *out << "TALLYX_IO=" << std::get<0>(c) << ", tree ";
    PrintTo(std::get<1>(c), out);
}

INSTANTIATE_TEST_SUITE_P(parallel, busy_trees,
                         testing::Combine(testing::ValuesIn(both_read_paths), testing::ValuesIn(tree_cases)),
                         [](const testing::TestParamInfo<busy_trees::ParamType>& info) {
                             return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

// Under a descriptor limit, down to one free descriptor, the report is the
// one without a limit: fewer directories are held, down to none, and files
// are then reached by the walk's own position.
// Directories of every size about the parts a directory's files are handed
// out in (up to 64 files, some parts for each thread), files that cannot be
// opened at a part's start, middle and end, and an empty file: each format,
// with and without -v, at every thread count, is the one-thread report.
TEST(parallel, directories_split_into_parts_give_the_one_thread_report_in_every_format)
{
    POSIX_ONLY("permissions");
    temporary_tree tree;
    for (const int files : {1, 2, 63, 64, 65, 129, 300}) {
        const std::string dir = std::string("n").append(std::to_string(files));
        tree.make_directory(dir);
        for (int f = 0; f < files; ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "/f%03d.c", f);
            tree.write(dir + name, f == 7 ? std::string() : contents[(files + f) % 6]);
            // Sorted, f000 to f299: the first of a part, one in the middle, the last.
            if (files >= 63 && (f == 0 || f == 31 || f == 63 || f == files - 1))
                chmod(tree.path(dir + name).c_str(), 0);
        }
    }
    for (const char* format : {"text", "json", "csv"}) {
        for (const bool verbose : {false, true}) {
            std::vector<std::string> arguments = {"-s", "-d", ".", "c"};
            if (verbose) arguments.insert(arguments.begin(), "-v");
            run_settings settings;
            settings.directory = tree.root();
            settings.unprivileged = true;
            settings.environment = {{"TALLYX_FORMAT", format}};
            settings.threads = 1;
            const program_result one = run_tallyx(arguments, settings);
            ASSERT_EQ(one.status, 0) << format;
            ASSERT_NE(one.out.find("f299.c"), std::string::npos) << format;
            for (const int threads : many_thread_counts) {
                settings.threads = threads;
                const program_result many = run_tallyx(arguments, settings);
                EXPECT_EQ(many.out, one.out) << format << (verbose ? " -v, " : ", ") << threads << " threads";
                EXPECT_EQ(many.err, one.err) << format << (verbose ? " -v, " : ", ") << threads << " threads";
                EXPECT_EQ(many.status, one.status);
            }
        }
    }
}

TEST(parallel, out_of_descriptors_waits_instead_of_failing)
{
    POSIX_ONLY("descriptor limits");
    temporary_tree tree;
    make_busy_tree(tree, false, -1);
    const program_result one = run_at(tree, 1);
    ASSERT_EQ(one.status, 0);
    for (const char* read_path : both_read_paths)
        for (int threads : {2, 8, 32})
            for (int descriptors : {16, 10, 5, 4})  // 4: one free beside the standard streams
                expect_same_report(one, run_at(tree, threads, descriptors, {}, true, read_path),
                                   std::to_string(threads) + " threads, " + std::to_string(descriptors) +
                                       " descriptors, TALLYX_IO=" + read_path);
}

struct fault_case {
    const char* fault;
    const char* in_report;      // a line the faulty report holds, or nullptr
    const char* not_in_report;  // a line it lacks, or nullptr
    bool same_as_without;       // the report is the one without any fault
};

const fault_case fault_cases[] = {
    {"f5.c:EMFILE:1", nullptr, nullptr, true},
    {"f5.c:ENFILE:1", nullptr, nullptr, true},
    {"sub:EMFILE:1", nullptr, nullptr, true},
    {"sub:ENFILE:1", nullptr, nullptr, true},
    {"f5.c:EMFILE:0", "Cannot open file f5.c (Too many open files)\n", nullptr, false},
    {"f5.c:ENFILE:0", "Cannot open file f5.c (Too many open files in system)\n", nullptr, false},
    {"sub:EMFILE:0", nullptr, "Directory: d0\\sub\\\n", false},
    {"f7.c:vanish:0", "Cannot open file f7.c (No such file or directory)\n", nullptr, false},
    // A listing that fails once, at its first read or later, is tried
    // once more; one that always fails counts as empty.
    {"sub:EIO:1", nullptr, nullptr, true},
    {"sub:EIO2:1", nullptr, nullptr, true},
    {"sub:EIO:0", nullptr, "Directory: d0\\sub\\\n", false},
    {"sub:EIO2:0", nullptr, "Directory: d0\\sub\\\n", false},
    // Whoever makes the first try, a listing that fails twice counts as
    // empty, and one that fails once is listed, also where the walk comes
    // to a directory while a lister's read of it is failing.
    {"d5:EIOslow:1", nullptr, nullptr, true},
    {"d5:EIOslow:2", nullptr, "Directory: d5\\sub\\\n", false},
    // The directory's own open is the start of a try too: failing once, for
    // any reason, it is tried once more; twice, the directory is empty. Out
    // of descriptors the second time, the walk's position reaches it, and
    // its listing's open is the one more open; out of memory once, room is
    // made and the run goes on.
    {"d5:EIOopen:1", nullptr, nullptr, true},
    {"d5:EACCES:1", nullptr, nullptr, true},
    {"d5:ENOMEM:1", nullptr, nullptr, true},
    {"d5:EIOopen:2", nullptr, "Directory: d5\\\n", false},
    {"d5:EACCES:2", nullptr, "Directory: d5\\\n", false},
    {"d5:EMFILE:2", nullptr, nullptr, true},
    {"d5:EMFILE:3", nullptr, "Directory: d5\\\n", false},
    {"d5:ENFILE:0", nullptr, "Directory: d5\\\n", false},
};

void PrintTo(const fault_case& c, std::ostream* out) { *out << c.fault; }

// Each case by its words in test listings, not by the bytes of its record.
void PrintTo(const std::tuple<const char*, fault_case>& c, std::ostream* out)
{
    *out << "TALLYX_IO=" << std::get<0>(c) << ", fault ";
    PrintTo(std::get<1>(c), out);
}

// One fault on one read path: a test each, so that they run side by side.
class failures_on_cue : public testing::TestWithParam<std::tuple<const char*, fault_case>> {};

TEST_P(failures_on_cue, do_not_depend_on_timing)
{
    POSIX_ONLY("preloaded faults");
    const char* const read_path = std::get<0>(GetParam());
    const fault_case& c = std::get<1>(GetParam());
    temporary_tree clean;
    make_busy_tree(clean, false, -1);
    const program_result without = run_at(clean, 1, 0, "no-such-name:EMFILE:0");  // as privileged as the rest
    ASSERT_EQ(without.status, 0);
    // A vanishing file is gone after one run: every run gets a tree of its own.
    const auto run_fresh = [&](int threads) {
        temporary_tree tree;
        make_busy_tree(tree, false, -1);
        return run_at(tree, threads, 0, c.fault, true, read_path);
    };
    const program_result one = run_fresh(1);
    if (one.fault_log.empty()) GTEST_SKIP() << "the fault library does not reach this build";
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.err, "");
    if (c.same_as_without) expect_same_report(without, one, "one thread");
    if (c.in_report) {
        EXPECT_NE(one.out.find(c.in_report), std::string::npos);
    }
    if (c.not_in_report) {
        EXPECT_EQ(one.out.find(c.not_in_report), std::string::npos);
    }
    if (!c.same_as_without) {
        EXPECT_NE(one.out, without.out);
    }
    bool through_ring = false;
    for (int threads : {2, 3, 8, 32})
        for (int round = 0; round < 2; ++round) {
            const program_result many = run_fresh(threads);
            expect_same_report(one, many, std::to_string(threads) + " threads");
            through_ring = through_ring || many.fault_log.find("ring-open") != std::string::npos;
        }
    // The ring's opens were reached: a file fault on the ring path was met
    // there at least once, and never on the blocking path.
    const bool file_fault = c.fault[0] == 'f';
    if (file_fault && ring_reaches_faults()) {
        EXPECT_EQ(through_ring, std::string(read_path) == "ring");
    }
}

// A failed open is a function of the tree and the failures alone: out of
// descriptors, an open is tried exactly once more after everything before it
// is written, at every thread count, and a failed listing once more by the
// walk, whoever listed it first. One-shot failures thus change nothing;
// lasting ones give the one-thread report.
INSTANTIATE_TEST_SUITE_P(parallel, failures_on_cue,
                         testing::Combine(testing::ValuesIn(both_read_paths), testing::ValuesIn(fault_cases)),
                         [](const testing::TestParamInfo<failures_on_cue::ParamType>& info) {
                             std::string name = std::string(std::get<0>(info.param)) + "_";
                             for (const char* c = std::get<1>(info.param).fault; *c; ++c)
                                 name += (std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_');
                             return name;
                         });

// Memory short for a directory's open twice, whoever tried first: the run
// ends with what was written before it and the out-of-memory message, at
// every thread count as at one.
TEST(parallel, directory_open_out_of_memory_twice_ends_every_run_alike)
{
    POSIX_ONLY("preloaded faults");
    temporary_tree tree;
    make_busy_tree(tree, false, -1);
    for (const char* read_path : both_read_paths) {
        const program_result one = run_at(tree, 1, 0, "d5:ENOMEM:2", true, read_path);
        if (one.fault_log.empty()) GTEST_SKIP() << "the fault library does not reach this build";
        EXPECT_EQ(one.status, 2);
        EXPECT_EQ(one.err, "tallyx: out of memory for the names of the tree and the report\n");
        EXPECT_NE(one.out.find("Directory: d4\\sub\\\n"), std::string::npos);
        EXPECT_EQ(one.out.find("Directory: d5\\\n"), std::string::npos);
        for (int threads : {2, 8, 32})
            expect_same_report(one, run_at(tree, threads, 0, "d5:ENOMEM:2", true, read_path),
                               std::to_string(threads) + " threads, TALLYX_IO=" + read_path);
    }
}

// A listed file that something else replaces before it is opened (a named
// pipe, with or without a writer, with or without data, one swapped in and
// the file put back by the time its name is asked, a directory, a link to a
// device that never ends) is left out, as the listing would have left it:
// decided by what was opened, at once, never by the name asked again. No
// hang, no fatal end, no row of zeros, and no lines of the pipe's: the
// report is that of the tree without it, on both read paths, with the ring
// open from the first file.
TEST(parallel, what_takes_a_listed_files_place_is_left_out)
{
    POSIX_ONLY("preloaded faults");
    temporary_tree without;
    make_busy_tree(without, false, -1);
    for (int d = 0; d < 12; ++d) std::remove(without.path("d" + std::to_string(d) + "/f5.c").c_str());
    const program_result expected = run_at(without, 1, 0, "no-such-name:EMFILE:0");
    ASSERT_EQ(expected.status, 0);
    for (const char* replacement : {"fifo", "fifowriter", "fifodata", "swap", "directory", "devzero"}) {
        for (const char* read_path : both_read_paths) {
            for (int threads : {1, 2, 8, 64}) {
                SCOPED_TRACE(std::string(replacement) + ", TALLYX_IO=" + read_path + ", " + std::to_string(threads) +
                             " threads");
                temporary_tree tree;
                make_busy_tree(tree, false, -1);
                run_settings settings;
                settings.directory = tree.root();
                settings.threads = threads;
                settings.open_fault = std::string("f5.c:") + replacement + ":0";
                settings.environment = {{"TALLYX_IO", read_path}, {"TALLYX_RING_AFTER", "0"}};
                settings.time_limit_seconds = 10;  // far more than a run takes: a run that waits on a pipe ends
                const program_result run = run_tallyx({"-s", "-v", "-d", ".", "c", "h"}, settings);
                if (run.fault_log.empty()) GTEST_SKIP() << "the fault library does not reach this build";
                expect_same_report(expected, run, "replaced");
            }
        }
    }
}

// Reads that come short, as on file systems over a network or in user space,
// end no file: each file is read until a read gives nothing or its size is
// reached, and the report is the one of whole reads, on both read paths,
// small files and one of 20,001 lines alike.
TEST(parallel, short_reads_give_the_report_of_whole_reads)
{
    POSIX_ONLY("preloaded faults");
    temporary_tree tree;
    make_busy_tree(tree, false, -1);
    std::string long_file;
    for (int line = 0; line < 20001; ++line) long_file += line % 3 == 0 ? "int x; // a comment\n" : "/* c */ y;\n";
    tree.write("d2/long.c", long_file);
    const program_result whole = run_at(tree, 1, 0, "no-such-name:EMFILE:0");
    ASSERT_EQ(whole.status, 0);
    ASSERT_NE(whole.out.find("   20001 "), std::string::npos);
    for (const char* read_path : both_read_paths) {
        for (int threads : {1, 2, 8, 64}) {
            SCOPED_TRACE(std::string("TALLYX_IO=") + read_path + ", " + std::to_string(threads) + " threads");
            run_settings settings;
            settings.directory = tree.root();
            settings.threads = threads;
            settings.short_reads = true;
            settings.environment = {{"TALLYX_IO", read_path}, {"TALLYX_RING_AFTER", "0"}};
            const program_result run = run_tallyx({"-s", "-v", "-d", ".", "c", "h"}, settings);
            if (run.fault_log.empty()) GTEST_SKIP() << "the fault library does not reach this build";
            expect_same_report(whole, run, "reads cut to half");
        }
    }
}

// A worker held up for long (here every open of a directory a worker lists
// ahead waits until the report is written) holds up no file: the walk
// counts the files that nobody has taken itself, and writes the report,
// which lets the workers go. Waiting for a worker instead, the walk never
// writes it, and the held opens give up after 10 s.
TEST(parallel, a_worker_held_up_holds_up_no_file)
{
    POSIX_ONLY("preloaded faults");
    temporary_tree tree;
    make_busy_tree(tree, false, -1);
    const program_result one = run_at(tree, 1, 0, "*:count:0");  // every open logged, none fails
    ASSERT_EQ(one.status, 0);
    if (one.fault_log.empty()) GTEST_SKIP() << "the fault library does not reach this build";
    for (const char* read_path : both_read_paths) {
        int held_runs = 0;
        for (int threads : {2, 8, 64}) {
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(std::string("TALLYX_IO=") + read_path + ", " + std::to_string(threads) + " threads");
                run_settings settings;
                settings.directory = tree.root();
                settings.threads = threads;
                settings.open_fault = "*:hold:0";
                settings.environment = {{"TALLYX_IO", read_path}, {"TALLYX_RING_AFTER", "0"}};
                const program_result run = run_tallyx({"-s", "-v", "-d", ".", "c", "h"}, settings);
                expect_same_report(one, run, "workers held");
                EXPECT_EQ(run.fault_log.find("held on"), std::string::npos) << "the report waited for a held worker";
                if (run.fault_log.find("hold") != std::string::npos) held_runs += 1;
            }
        }
        // A worker lists ahead only when no file waits for it: most runs, not every one.
        EXPECT_GT(held_runs, 0) << read_path << ": no worker ever listed ahead";
    }
}

// Each directory is opened once, whether the walk lists it or a worker
// lists it ahead and keeps it held for the walk. The walk that finds a
// lister slow to finish lists the directory itself, which opens it twice;
// on a loaded machine that may happen now and then, so each count gets a few
// runs to show a run without it.
TEST(parallel, each_directory_is_opened_once)
{
    POSIX_ONLY("preloaded faults");
    temporary_tree tree;
    make_busy_tree(tree, false, -1);
    for (int threads : {1, 2, 8}) {
        std::size_t fewest = SIZE_MAX;
        std::string log;
        for (int round = 0; round < 5 && fewest != 12; ++round) {
            const program_result run = run_at(tree, threads, 0, "sub:count:0");
            if (run.fault_log.empty()) GTEST_SKIP() << "the fault library does not reach this build";
            ASSERT_EQ(run.status, 0);
            std::size_t opens = 0;
            for (std::size_t at = run.fault_log.find("open sub"); at != std::string::npos;
                 at = run.fault_log.find("open sub", at + 1))
                ++opens;
            if (opens < fewest) log = run.fault_log;
            fewest = std::min(fewest, opens);
        }
        EXPECT_EQ(fewest, 12u) << threads << " threads:\n" << log;  // d0/sub to d11/sub
    }
}

// Where io_uring is refused (a sandbox's filter, a kernel without it), the
// counting threads read with the blocking calls at once, without a word:
// the report is the one a ring gives.
TEST(parallel, a_sandbox_that_refuses_the_ring_gives_the_same_report)
{
    POSIX_ONLY("a system call filter");
    temporary_tree tree;
    make_busy_tree(tree, false, -1);
    for (int threads : {2, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        run_settings settings;
        settings.directory = tree.root();
        settings.threads = threads;
        settings.open_fault = "*:count:0";  // every open logged, none fails
        settings.environment.push_back({"TALLYX_IO", "ring"});
        const std::vector<std::string> arguments = {"-s", "-v", "-d", ".", "c", "h"};
        const program_result given = run_tallyx(arguments, settings);
        settings.refuse_file_ring = true;
        const program_result refused = run_tallyx(arguments, settings);
        ASSERT_EQ(given.status, 0);
        expect_same_report(given, refused, "io_uring refused");
        if (!ring_reaches_faults()) continue;
        EXPECT_NE(given.fault_log.find("ring-open"), std::string::npos);
        EXPECT_EQ(refused.fault_log.find("ring-open"), std::string::npos);
        EXPECT_NE(refused.fault_log.find("open"), std::string::npos);
    }
}

TEST(parallel, one_large_directory_at_two_threads)
{
    temporary_tree tree;
    for (int f = 0; f < 3000; ++f) {
        std::string name = "f";
        name += std::to_string(f);
        tree.write(name + ".c", contents[f % 6]);
    }
    const program_result one = run_at(tree, 1, 0, {}, false);
    ASSERT_EQ(one.status, 0);
    for (int round = 0; round < 3; ++round) expect_same_report(one, run_at(tree, 2, 0, {}, false), "2 threads");
}

// A parent that leaves all but a few descriptors open: the run counts what
// is free, not what the limit says, and no file is lost for want of one.
TEST(parallel, descriptors_handed_over_open_leave_the_report_whole)
{
    POSIX_ONLY("descriptor limits");
    temporary_tree tree;
    make_busy_tree(tree, false, -1);
    const program_result one = run_at(tree, 1, 0, {}, false);
    ASSERT_EQ(one.status, 0);
    for (const char* read_path : both_read_paths)
        for (int threads : {1, 8, 64}) {
            run_settings settings;
            settings.directory = tree.root();
            settings.threads = threads;
            settings.max_descriptors = 1024;
            settings.inherited_descriptors = 1024 - 3 - 12;  // 12 left free
            settings.environment = {{"TALLYX_IO", read_path}};
            expect_same_report(one, run_tallyx({"-s", "-v", "-d", ".", "c", "h"}, settings),
                               std::string(read_path) + ", " + std::to_string(threads) + " threads");
        }
}

// Each answer to what a file is lends the process a descriptor until its
// worker has looked at it: files that fill a ring's first block, each asked
// and each answer looked at slowly, under a parent that leaves a few
// descriptors free, give the one-thread report.
TEST(parallel, files_asked_what_they_are_stay_within_the_descriptors_left)
{
    POSIX_ONLY("descriptor limits");
    temporary_tree tree;
    std::string text;
    while (text.size() < 40 * 1024) text += "int x = 1; // one\n/* two */\n\n{\n";
    for (int d = 0; d < 3; ++d)
        for (int f = 0; f < 40; ++f)
            tree.write(std::string("d").append(std::to_string(d)).append("/m").append(std::to_string(f)) + ".c", text);
    const program_result one = run_at(tree, 1, 0, {}, false);
    ASSERT_EQ(one.status, 0);
    for (int threads : {2, 8})
        for (int free_descriptors : {8, 12, 24}) {
            run_settings settings;
            settings.directory = tree.root();
            settings.threads = threads;
            settings.max_descriptors = 1024;
            settings.inherited_descriptors = 1024 - 3 - free_descriptors;
            settings.environment = {{"TALLYX_IO", "ring"}, {"TALLYX_RING_AFTER", "0"}};
            settings.slow_fstat = true;
            expect_same_report(one, run_tallyx({"-s", "-v", "-d", ".", "c", "h"}, settings),
                               std::to_string(threads) + " threads, " + std::to_string(free_descriptors) + " free");
        }
}

// On two processors the waits sleep where they would spin on more, and the
// window is written a quarter at a time: the report is the one-thread report.
TEST(parallel, two_processors_give_the_one_thread_report)
{
    POSIX_ONLY("affinity");
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "needs two processors";
    temporary_tree tree;
    make_busy_tree(tree, false, -1);
    const program_result one = run_at(tree, 1, 0, {}, false);
    ASSERT_EQ(one.status, 0);
    for (const char* read_path : both_read_paths)
        for (int threads : {2, 3, 8}) {
            run_settings settings;
            settings.directory = tree.root();
            settings.threads = threads;
            settings.processors = 2;
            settings.environment = {{"TALLYX_IO", read_path}, {"TALLYX_RING_AFTER", "0"}};
            expect_same_report(one, run_tallyx({"-s", "-v", "-d", ".", "c", "h"}, settings),
                               std::string(read_path) + ", " + std::to_string(threads) + " threads");
        }
}

TEST(parallel, default_thread_count_follows_the_processors_allowed)
{
    POSIX_ONLY("affinity");
    if (std::thread::hardware_concurrency() < 3) GTEST_SKIP() << "needs three processors";
    temporary_tree tree;
    tree.write("a.c", "x\n");
    run_settings settings;
    settings.directory = tree.root();
    settings.threads_setting = "none";
    settings.processors = 2;
    const program_result result = run_tallyx({"-d", ".", "c"}, settings);
    EXPECT_EQ(result.err, "tallyx: TALLYX_THREADS=none is not a positive number; using 2 threads\n");
    EXPECT_EQ(result.status, 0);
}

TEST(parallel, thread_setting_that_is_not_a_positive_number)
{
    temporary_tree tree;
    tree.write("a.c", "x\n");
    run_settings settings;
    settings.directory = tree.root();
    settings.threads = 1;
    const program_result expected = run_tallyx({"-v", "-d", ".", "c"}, settings);
    ASSERT_EQ(expected.err, "");
    cpu_set_t allowed;
    const int processors =
        sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : std::thread::hardware_concurrency();
    for (const char* setting : {"", "0", "-2", "abc", "4x", " 4", "+3", "0x10"}) {
        SCOPED_TRACE(setting);
        settings.threads_setting = setting;
        const program_result result = run_tallyx({"-v", "-d", ".", "c"}, settings);
        EXPECT_EQ(result.out, expected.out);
        // The default: a count no larger than the processors the run may use
        // (a control group's quota and the machine's load may make it fewer).
        const std::string before =
            "tallyx: TALLYX_THREADS=" + std::string(setting) + " is not a positive number; using ";
        ASSERT_EQ(result.err.substr(0, before.size()), before);
        const std::string rest = result.err.substr(before.size());
        const int fallback = std::atoi(rest.c_str());
        EXPECT_EQ(rest, std::to_string(fallback) + " threads\n");
        EXPECT_GE(fallback, 1);
        if (!testing_windows_binary()) {  // the Windows side may see another processor count
            EXPECT_LE(fallback, std::clamp<int>(processors, 1, 256));
        }
        EXPECT_EQ(result.status, 0);
    }
    for (const char* setting : {"1", "3", "007", "100000000000000000000"}) {
        SCOPED_TRACE(setting);
        settings.threads_setting = setting;
        const program_result result = run_tallyx({"-v", "-d", ".", "c"}, settings);
        EXPECT_EQ(result.out, expected.out);
        EXPECT_EQ(result.err, "");
    }
}

}  // namespace
