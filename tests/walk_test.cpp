// The walk below the start directory, run through the built binary: order,
// labels, the directories counter, failures, links and depth.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "expected_report.h"
#include "program_runner.h"

namespace {

// Runs the built program on small directory trees and compares its whole standard output with text
// composed from the expected tables and summary. Tests fill a temporary tree with files that hold
// a single "x", one line of code each, so the expected figures follow from the file and directory
// counts alone. With -s in the arguments the walk descends, and the summary then counts the
// directories it entered, the start directory included, even those that get no table.
class walk : public threaded_run {};

// A table of files of one code line each, and the summary of such files.
std::string table(const std::string& label, const std::vector<std::string>& files)
{
    std::string rows;
    for (const std::string& name : files) rows += expected_row(line_tally{1, 1, 0, 0, 0, 0, 0}, name);
    return expected_table(label, rows);
}

std::string summary(int files, int directories)
{
    run_totals totals;
    totals.files = files;
    totals.directories = directories;
    // One code line per file makes the line total, the code total and the file count the same
    // number.
    totals.lines.total = totals.lines.code = files;
    return expected_summary(totals);
}

// The permission tests pass unprivileged as true, because permission bits do not stop root from
// entering or listing a directory.
program_result run_in(const temporary_tree& tree, const std::vector<std::string>& arguments, bool unprivileged = false)
{
    run_settings settings;
    settings.unprivileged = unprivileged;
    return run_in(tree.root(), arguments, settings);
}

// lib and App below the start directory; x and Core inside lib.
void make_example_tree(const temporary_tree& tree)
{
    // Core is created after x but must be reported before it: in byte order 'C' (67) comes before
    // 'x' (120), as 'A' comes before 'l'.
    for (const char* dir : {"App", "lib/x", "lib/Core"}) tree.make_directory(dir);
    for (const char* file : {"top.c", "App/app.c", "lib/lib.c", "lib/Core/core.c", "lib/x/x.c"}) tree.write(file, "x");
}

// a, b (with locked, that cannot be entered, and open) and c, a file in each.
void make_locked_tree(const temporary_tree& tree)
{
    for (const char* dir : {"a", "b/locked/inner", "b/open", "c"}) tree.make_directory(dir);
    for (const char* file : {"a/a.c", "b/b.c", "b/locked/inner/i.c", "b/open/o.c", "c/c.c"}) tree.write(file, "x");
    chmod(tree.path("b/locked").c_str(), 0);
}

// A directory's own files come before its subdirectories, so lib.c is reported ahead of core.c.
// The five directories are the start, App, lib, lib/Core and lib/x.
TEST_P(walk, depth_first_in_byte_order_with_relative_labels)
{
    temporary_tree tree;
    make_example_tree(tree);
    const program_result result = run_in(tree, {"-s", "-v", "-d", ".", "c"});
    EXPECT_EQ(result.out, banner + listing(".c") + table(".", {"top.c"}) + table("App\\", {"app.c"}) +
                              table("lib\\", {"lib.c"}) + table("lib\\Core\\", {"core.c"}) +
                              table("lib\\x\\", {"x.c"}) + summary(5, 5));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

TEST_P(walk, without_recursive_flag_only_the_start_directory)
{
    temporary_tree tree;
    make_example_tree(tree);
    const program_result result = run_in(tree, {"-v", "-d", ".", "c"});
    EXPECT_EQ(result.out, banner + listing(".c") + table(".", {"top.c"}) + summary(1, 1));
}

// src holds no matching file of its own, so it gets no table, yet it counts: src and lib make 2.
TEST_P(walk, labels_below_a_named_start_directory_stay_relative)
{
    temporary_tree tree;
    tree.make_directory("src/lib");
    tree.write("src/lib/a.c", "x");
    const program_result result = run_in(tree, {"-s", "-v", "-d", "src", "c"});
    EXPECT_EQ(result.out, banner + listing(".c") + table("lib\\", {"a.c"}) + summary(1, 2));
}

// Six directories count: the start, .hidden, a, a/b, a/b/c and a/empty. The first two levels of
// the chain have no table, as skip.txt does not match the extension. '.' (46) sorts before 'a'
// (97), which puts .hidden first.
TEST_P(walk, chain_hidden_and_empty_directories)
{
    temporary_tree tree;
    tree.make_directory("a/b/c");
    tree.make_directory("a/empty");
    tree.make_directory(".hidden");
    tree.write("a/b/c/deep.c", "x");
    tree.write("a/b/skip.txt", "x");
    tree.write(".hidden/h.c", "x");
    tree.write("a/empty/.dot.c", "x");
    const program_result result = run_in(tree, {"-s", "-v", "-d", ".", "c"});
    EXPECT_EQ(result.out, banner + listing(".c") + table(".hidden\\", {"h.c"}) + table("a\\b\\c\\", {"deep.c"}) +
                              table("a\\empty\\", {".dot.c"}) + summary(3, 6));
    EXPECT_EQ(result.status, 0);
}

TEST_P(walk, directory_that_cannot_be_entered_ends_the_run)
{
    PERMISSIONS_NEEDED();
    temporary_tree tree;
    make_locked_tree(tree);
    const program_result result = run_in(tree, {"-s", "-v", "-d", ".", "c"}, true);
    EXPECT_EQ(result.out, banner + listing(".c") + table("a\\", {"a.c"}) + table("b\\", {"b.c"}) +
                              "Can't change directory to locked\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 254);
}

// As the start directory, too.
TEST_P(walk, start_directory_that_cannot_be_entered_ends_the_run)
{
    PERMISSIONS_NEEDED();
    temporary_tree tree;
    tree.make_directory("b/inner");
    tree.write("b/inner/i.c", "x");
    chmod(tree.path("b").c_str(), 0);
    const program_result result = run_in(tree, {"-s", "-v", "-d", "b", "c"}, true);
    EXPECT_EQ(result.out, banner + listing(".c") + "Can't change directory to b\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 254);
}

// With TALLYX_KEEP_GOING=1 the walk says where it could not go and why, goes
// on to the next directory, ends with the summary and with a status of its
// own; the directory counts among the directories taken up.
TEST_P(walk, directory_that_cannot_be_entered_is_passed_when_keeping_going)
{
    PERMISSIONS_NEEDED();
    temporary_tree tree;
    make_locked_tree(tree);
    run_settings settings;
    settings.unprivileged = true;
    settings.environment = {{"TALLYX_KEEP_GOING", "1"}};
    program_result result = run_in(tree.root(), {"-s", "-v", "-d", ".", "c"}, settings);
    EXPECT_EQ(result.out, banner + listing(".c") + table("a\\", {"a.c"}) + table("b\\", {"b.c"}) +
                              "Can't change directory to b\\locked\\ (Permission denied)\n" +
                              table("b\\open\\", {"o.c"}) + table("c\\", {"c.c"}) + summary(4, 6));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 3);
    // Without -v, the line stands where the directory comes in the walk.
    result = run_in(tree.root(), {"-s", "-d", ".", "c"}, settings);
    EXPECT_EQ(result.out,
              banner + listing(".c") + "Can't change directory to b\\locked\\ (Permission denied)\n" + summary(4, 6));
    EXPECT_EQ(result.status, 3);
    // The JSON report lists it apart, keeps its totals, and says it on standard error too.
    settings.environment.emplace_back("TALLYX_FORMAT", "json");
    result = run_in(tree.root(), {"-s", "-d", ".", "c"}, settings);
    EXPECT_NE(result.out.find("],\"not_entered\":[\n{\"path\":[\"b\",\"locked\"],\"error\":\"Permission denied\"}],\n"
                              "\"totals\":{\"files\":4,\"directories\":6,"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.err, "Can't change directory to b\\locked\\ (Permission denied)\n");
    EXPECT_EQ(result.status, 3);
    // A start directory that cannot be entered leaves nothing to go on with.
    result = run_in(tree.root(), {"-s", "-d", "b/locked", "c"}, settings);
    EXPECT_EQ(result.status, 254);
}

// Without it, the JSON report's error names the directory by its path too.
TEST_P(walk, directory_that_cannot_be_entered_has_its_path_in_the_json_error)
{
    PERMISSIONS_NEEDED();
    temporary_tree tree;
    tree.make_directory("b/locked");
    tree.write("b/b.c", "x");
    chmod(tree.path("b/locked").c_str(), 0);
    run_settings settings;
    settings.unprivileged = true;
    settings.environment = {{"TALLYX_FORMAT", "json"}};
    const program_result result = run_in(tree.root(), {"-s", "-d", ".", "c"}, settings);
    const std::string end = "],\"error\":\"Can't change directory to locked\",\"error_path\":[\"b\",\"locked\"]}\n";
    ASSERT_GE(result.out.size(), end.size());
    EXPECT_EQ(result.out.substr(result.out.size() - end.size()), end);
    EXPECT_EQ(result.err, "Can't change directory to locked\n");
    EXPECT_EQ(result.status, 254);
}

// Unlike a directory that cannot be entered, this one does not end the run. It counts as the third
// directory after the start and a, while u.c and the directory below stay unseen.
TEST_P(walk, directory_that_cannot_be_listed_is_empty)
{
    POSIX_ONLY("directory permissions");
    temporary_tree tree;
    tree.make_directory("a/unlisted/below");
    tree.write("a/a.c", "x");
    tree.write("a/unlisted/u.c", "x");
    chmod(tree.path("a/unlisted").c_str(), 0111);  // may be entered, not read
    const program_result result = run_in(tree, {"-s", "-v", "-d", ".", "c"}, true);
    EXPECT_EQ(result.out, banner + listing(".c") + table("a\\", {"a.c"}) + summary(1, 3));
    EXPECT_EQ(result.status, 0);
}

TEST_P(walk, links_to_directories_are_not_followed)
{
    POSIX_ONLY("symbolic links");
    temporary_tree tree;
    tree.make_directory("sub");
    tree.write("sub/s.c", "x");
    // The target is resolved from the directory that holds the link, so up leads back to the start
    // directory, and following it would make a cycle.
    ASSERT_EQ(symlink("..", tree.path("sub/up").c_str()), 0);
    ASSERT_EQ(symlink("sub", tree.path("again").c_str()), 0);
    ASSERT_EQ(symlink("s.c", tree.path("sub/t.c").c_str()), 0);  // a link to a file is a file
    const program_result result = run_in(tree, {"-s", "-v", "-d", ".", "c"});
    // s.c and its link t.c count as two files, while up and again add nothing to the two real
    // directories.
    EXPECT_EQ(result.out, banner + listing(".c") + table("sub\\", {"s.c", "t.c"}) + summary(2, 2));
    EXPECT_EQ(result.status, 0);
}

// Below the start directory the walk goes by name, whatever the length of the
// absolute path: on Windows, past the 260 characters of MAX_PATH.
TEST_P(walk, deeper_than_260_characters)
{
    temporary_tree tree;
    std::string relative, label;
    for (int level = 0; level < 30; ++level) {
        if (level) relative += '/';
        relative += "directory";
        label += "directory\\";
    }
    tree.make_directory(relative);
    tree.write(relative + "/deep.c", "x");
    // Guards the test's premise: the 30 names and 29 slashes alone take 30 * 9 + 29 = 299
    // characters, before the root of the tree is added.
    ASSERT_GT(tree.path(relative).size(), 300u);
    const program_result result = run_in(tree, {"-s", "-v", "-d", ".", "c"});
    EXPECT_EQ(result.out, banner + listing(".c") + table(label, {"deep.c"}) + summary(1, 31));
    EXPECT_EQ(result.status, 0);
}

// Deeper than any path limit: directories are created, entered and left by name.
TEST_P(walk, tree_thousands_of_levels_deep)
{
    POSIX_ONLY("paths beyond the Windows limit");
    temporary_tree tree;
    const int depth = 3000;
    int fd = open(tree.root().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // Each level is made relative to the descriptor of its parent, because the full path, about
    // 6000 characters, is longer than the system accepts in one call.
    for (int level = 0; level < depth; ++level) {
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
        const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
        // The parent is closed before the check, so a failed openat leaves no descriptor behind,
        // and only one level stays open between rounds.
        close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    const int file = openat(fd, "bottom.c", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, "x", 1), 1);
    close(file);
    close(fd);
    std::string label;
    for (int level = 0; level < depth; ++level) label += "d\\";
    const program_result result = run_in(tree, {"-s", "-v", "-d", ".", "c"});
    EXPECT_EQ(result.out, banner + listing(".c") + table(label, {"bottom.c"}) + summary(1, depth + 1));
    EXPECT_EQ(result.status, 0);
}

RUN_AT_SUITE_THREAD_COUNTS(walk);

}  // namespace
