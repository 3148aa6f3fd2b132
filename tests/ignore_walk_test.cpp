// The walk with git's ignore rules and the run's exclusions, run through the
// built binary and held against git itself where it is installed: generated
// trees with generated ignore files at every depth, in a fresh repository
// with nothing committed, must count exactly the files that
// `git ls-files --others --exclude-standard` keeps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "expected_report.h"
#include "program_runner.h"

namespace {

class ignore_walk : public threaded_run {};

bool git_installed() { return std::system("git --version >/dev/null 2>&1") == 0; }

#define GIT_NEEDED() \
    if (!git_installed()) GTEST_SKIP() << "git, the reference for the ignore rules"

// A git command's standard output, run in a directory with the tree's own
// home and no system configuration.
std::string git_output(const temporary_tree& tree, const std::string& directory, const std::string& arguments)
{
    const std::string command = "cd '" + directory + "' && HOME='" + tree.path("home") + "' XDG_CONFIG_HOME='" +
                                tree.path("home/.config") + "' GIT_CONFIG_NOSYSTEM=1 git " + arguments + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
        pclose(pipe);
    }
    return out;
}

void git_init(const temporary_tree& tree, const std::string& directory) { git_output(tree, directory, "init -q ."); }

// The .c files that git leaves untracked and not ignored, below a directory,
// by their paths from it.
std::set<std::string> files_git_keeps(const temporary_tree& tree, const std::string& directory)
{
    std::set<std::string> kept;
    std::istringstream lines(git_output(tree, directory, "-c core.quotepath=off ls-files --others --exclude-standard"));
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 2 && line.compare(line.size() - 2, 2, ".c") == 0) kept.insert(line);
    return kept;
}

// The files a verbose text report counted, by their paths from the start directory.
std::set<std::string> files_counted(const std::string& report)
{
    std::set<std::string> counted;
    for (const report_row& row : rows_of_verbose_report(report)) counted.insert(row.path);
    return counted;
}

std::string listed(const std::set<std::string>& files)
{
    std::string text;
    for (const std::string& file : files) text += "  " + file + "\n";
    return text;
}

// A run in the tree's own home: the user's excludes and git's configuration
// are the tree's. Wine hands the program no HOME, but XDG_CONFIG_HOME.
program_result run_with_home(const temporary_tree& tree, const std::string& directory,
                             const std::vector<std::string>& arguments,
                             std::vector<std::pair<std::string, std::string>> environment)
{
    run_settings settings;
    environment.emplace_back("HOME", native_path(tree.path("home")));
    environment.emplace_back("XDG_CONFIG_HOME", native_path(tree.path("home/.config")));
    settings.environment = std::move(environment);
    return run_in(directory, arguments, settings);
}

program_result run_ignoring(const temporary_tree& tree, const std::string& directory,
                            std::vector<std::pair<std::string, std::string>> environment = {})
{
    environment.emplace_back("TALLYX_IGNORE", "git");
    return run_with_home(tree, directory, {"-s", "-v", "-d", ".", "c"}, std::move(environment));
}

void expect_same_files_as_git(const temporary_tree& tree, const std::string& directory)
{
    const program_result result = run_ignoring(tree, directory);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(listed(files_counted(result.out)), listed(files_git_keeps(tree, directory)));
}

// Names and patterns that the generated trees are made of: the patterns
// take every form of the syntax, over the names that the trees hold.
const char* const directory_names[] = {"a", "b", "src", "gen", "build", "d1", "d2", "deep"};
const char* const file_names[] = {"x.c", "y.c", "m.pb.c", "t1.c", "t2.c", "keep.c", "#h.c", "!b.c", "z.c"};

std::string pattern_for(std::mt19937& random)
{
    const auto pick = [&](const auto& names) { return std::string(names[random() % std::size(names)]); };
    switch (random() % 26) {
    case 0: return pick(file_names);
    case 1: return pick(directory_names);
    case 2: return pick(directory_names) + "/";
    case 3: return "/" + pick(directory_names);
    case 4: return "/" + pick(file_names);
    case 5: return pick(directory_names) + "/" + pick(file_names);
    case 6: return pick(directory_names) + "/*.c";
    case 7: return "*.pb.c";
    case 8: return "t?.c";
    case 9: return "[xy].c";
    case 10: return "[!x-y].c";
    case 11: return "**/" + pick(file_names);
    case 12: return "**/" + pick(directory_names) + "/";
    case 13: return pick(directory_names) + "/**";
    case 14: return pick(directory_names) + "/**/" + pick(file_names);
    case 15: return "!" + pick(file_names);
    case 16: return "!" + pick(directory_names) + "/";
    case 17: return "\\#h.c";
    case 18: return "\\!b.c";
    case 19: return pick(file_names) + "   ";
    case 20: return "# " + pick(file_names);
    case 21: return "d[12]/";
    case 22: return "[[:alpha:]].c";
    case 23: return "*";
    case 24: return "!*/";
    default: return "";
    }
}

std::string ignore_file_for(std::mt19937& random)
{
    std::string text;
    const int lines = 1 + static_cast<int>(random() % 5);
    for (int i = 0; i < lines; ++i) text += pattern_for(random) + (random() % 4 == 0 ? "\r\n" : "\n");
    return text;
}

// A tree of directories up to four deep, each with a few files, and ignore
// files at random depths; the repository's own excludes and the user's
// sometimes too.
void make_generated_tree(const temporary_tree& tree, const std::string& top, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::string> directories = {""};
    for (int i = 0; i < 14; ++i) {
        const std::string& parent = directories[random() % directories.size()];
        if (std::count(parent.begin(), parent.end(), '/') >= 4) continue;
        const std::string child = parent + directory_names[random() % std::size(directory_names)] + "/";
        if (std::find(directories.begin(), directories.end(), child) == directories.end()) directories.push_back(child);
    }
    for (const std::string& directory : directories) {
        if (!directory.empty()) tree.make_directory(top + "/" + directory);
        for (int i = 0; i < 3; ++i)
            tree.write(top + "/" + directory + file_names[random() % std::size(file_names)], "x\n");
        if (random() % 2 == 0) tree.write(top + "/" + directory + ".gitignore", ignore_file_for(random));
    }
    if (random() % 3 == 0) tree.write(top + "/.git/info/exclude", ignore_file_for(random));
    if (random() % 3 == 0) tree.write("home/.config/git/ignore", ignore_file_for(random));
}

TEST_P(ignore_walk, generated_ignore_files_leave_out_what_git_leaves_out)
{
    GIT_NEEDED();
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        temporary_tree tree;
        tree.make_directory("home");
        tree.make_directory("repo");
        git_init(tree, tree.path("repo"));
        make_generated_tree(tree, "repo", seed);
        expect_same_files_as_git(tree, tree.path("repo"));
    }
}

// From a directory below the top, the ignore files above it apply, their
// anchored patterns from their own directories.
TEST_P(ignore_walk, ignore_files_above_the_start_directory_apply)
{
    GIT_NEEDED();
    temporary_tree tree;
    tree.make_directory("home");
    git_init(tree, tree.root());
    for (const char* file : {"src/lib/a.c", "src/lib/gen/g.c", "src/lib/b.c", "src/lib/keep.c", "src/lib/x/t1.c"})
        tree.write(file, "x\n");
    tree.write(".gitignore", "/src/lib/b.c\ngen/\n*.c\n!keep.c\n!*/\n!src/lib/x/*.c\n");
    tree.write("src/.gitignore", "lib/x/**\n!lib/x/t1.c\n");
    expect_same_files_as_git(tree, tree.path("src/lib"));
    expect_same_files_as_git(tree, tree.path("src"));
}

// Many directories, each with an ignore file that takes some of its
// subdirectories out, so that the threads listing ahead read the ignore
// files and leave directories out before the walk comes: the report is the
// one-thread report at every thread count, on both read paths.
TEST(ignore_walk_threads, same_report_at_every_thread_count_on_both_read_paths)
{
    temporary_tree tree;
    tree.make_directory("home");
    std::mt19937 random(7);
    std::vector<std::string> directories = {""};
    for (int i = 0; i < 300; ++i) {
        const std::string& parent = directories[random() % directories.size()];
        if (std::count(parent.begin(), parent.end(), '/') >= 6) continue;
        directories.push_back(parent + "d" + std::to_string(random() % 6) + "/");
    }
    for (const std::string& directory : directories) {
        std::string place = "repo/";
        place += directory;
        for (int i = 0; i < 4; ++i) tree.write(place + "f" + std::to_string(random() % 8) + ".c", "x\n");
        std::string rules = "d";
        rules += std::to_string(random() % 6);
        rules += "/\nf";
        rules += std::to_string(random() % 8);
        rules += ".c\n!d5/\n";
        tree.write(place + ".gitignore", rules);
    }
    tree.make_directory("repo/.git");
    const auto run = [&](int threads, const char* io) {
        run_settings settings;
        settings.directory = tree.path("repo");
        settings.threads = threads;
        settings.environment = {{"TALLYX_IGNORE", "git"},
                                {"TALLYX_EXCLUDE", "f7.c"},
                                {"TALLYX_IO", io},
                                {"XDG_CONFIG_HOME", native_path(tree.path("home/.config"))}};
        return run_tallyx({"-s", "-v", "-d", ".", "c"}, settings);
    };
    const program_result one = run(1, "read");
    ASSERT_EQ(one.status, 0);
    ASSERT_NE(one.out.find("Directory: d"), std::string::npos);
    for (const char* io : both_read_paths)
        for (int threads : {2, 3, 8, 64}) {
            SCOPED_TRACE(std::string(io) + ", " + std::to_string(threads) + " threads");
            const program_result result = run(threads, io);
            EXPECT_TRUE(same_report(one.out, result.out));
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.status, 0);
        }
}

// The user's excludes file named by core.excludesFile, with a leading ~/.
TEST_P(ignore_walk, user_excludes_file_from_git_configuration)
{
    GIT_NEEDED();
    POSIX_ONLY("Wine hands the program no HOME");
    temporary_tree tree;
    tree.make_directory("repo");
    git_init(tree, tree.path("repo"));
    for (const char* file : {"repo/a.c", "repo/secret.c", "repo/d/b.c", "repo/d/default.c"}) tree.write(file, "x\n");
    tree.write("home/.gitconfig", "[user]\n\tname = x\n[core]\n\texcludesFile = \"~/my ignores\" ; where they are\n");
    tree.write("home/my ignores", "secret.c\nd/b.c\n");
    tree.write("home/.config/git/ignore", "default.c\n");  // not read: the configuration names another
    expect_same_files_as_git(tree, tree.path("repo"));
    const program_result result = run_ignoring(tree, tree.path("repo"));
    EXPECT_EQ(listed(files_counted(result.out)), listed({"a.c", "d/default.c"}));
}

// A repository below the start directory is walked with its own rules:
// those of the repository around it stop at its top.
TEST_P(ignore_walk, nested_repository_has_rules_of_its_own)
{
    GIT_NEEDED();
    temporary_tree tree;
    tree.make_directory("home");
    tree.make_directory("outer/inner");
    git_init(tree, tree.path("outer"));
    git_init(tree, tree.path("outer/inner"));
    for (const char* file : {"outer/a.c", "outer/x.c", "outer/inner/x.c", "outer/inner/y.c", "outer/inner/d/z.c"})
        tree.write(file, "x\n");
    tree.write("outer/.gitignore", "x.c\n/inner/y.c\n");
    tree.write("outer/inner/.gitignore", "z.c\n");
    tree.write("outer/inner/.git/info/exclude", "y.c\n");
    const program_result result = run_ignoring(tree, tree.path("outer"));
    EXPECT_EQ(result.status, 0);
    std::set<std::string> expected = files_git_keeps(tree, tree.path("outer"));
    expected.erase("inner/");
    for (const std::string& file : files_git_keeps(tree, tree.path("outer/inner"))) expected.insert("inner/" + file);
    EXPECT_EQ(listed(files_counted(result.out)), listed(expected));
    EXPECT_EQ(listed(expected), listed({"a.c", "inner/x.c"}));
}

// A worktree's .git is a file: the excludes are those of the common directory.
TEST_P(ignore_walk, worktree_takes_the_excludes_of_its_repository)
{
    GIT_NEEDED();
    POSIX_ONLY("a worktree's .git file names a path of the system git runs on");
    temporary_tree tree;
    tree.make_directory("home");
    tree.make_directory("main");
    git_init(tree, tree.path("main"));
    git_output(tree, tree.path("main"), "-c user.name=t -c user.email=t@t commit -q --allow-empty -m start");
    git_output(tree, tree.path("main"), "worktree add -q ../work");
    tree.write("main/.git/info/exclude", "excluded.c\n");
    for (const char* file : {"work/a.c", "work/excluded.c", "work/d/excluded.c"}) tree.write(file, "x\n");
    ASSERT_TRUE(files_git_keeps(tree, tree.path("work")).count("a.c"));
    expect_same_files_as_git(tree, tree.path("work"));
}

// git reads no ignore file through a link.
TEST_P(ignore_walk, ignore_file_that_is_a_link_is_not_read)
{
    GIT_NEEDED();
    POSIX_ONLY("symbolic links");
    temporary_tree tree;
    tree.make_directory("home");
    tree.make_directory("repo");
    git_init(tree, tree.path("repo"));
    tree.write("repo/a.c", "x\n");
    tree.write("repo/real", "a.c\n");
    ASSERT_EQ(symlink("real", tree.path("repo/.gitignore").c_str()), 0);
    expect_same_files_as_git(tree, tree.path("repo"));
}

// Ignore files that are nothing like one: binary, a line of a megabyte,
// bytes that are not UTF-8, a pattern of 10,000 stars, ten thousand lines.
// Each is read as git reads it, and the run ends with the files git keeps.
TEST_P(ignore_walk, hostile_ignore_files_cost_their_length_and_no_more)
{
    GIT_NEEDED();
    temporary_tree tree;
    tree.make_directory("home");
    tree.make_directory("repo");
    git_init(tree, tree.path("repo"));
    std::string binary;
    for (int i = 0; i < 65536; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
    std::string many;
    for (int i = 0; i < 10000; ++i) many += "name" + std::to_string(i) + "*[a-z]?\n";
    const std::pair<const char*, std::string> files[] = {
        {"bin", binary},
        {"long", std::string(1 << 20, 'a') + "\nlong.c\n"},
        {"latin", "\xE9t\xE9.c\n\xFF\xFE*\nx.c\n"},
        {"stars", std::string(10000, '*') + ".h\n" + std::string(5000, '*') + "a" + std::string(5000, '*') + "\n"},
        {"many", many + "name5.c\n"},
        {"brackets", std::string(20000, '[') + "\n[[:alpha:]" + std::string(20000, '!') + "\n"},
    };
    for (const auto& [directory, text] : files) {
        tree.write(std::string("repo/") + directory + "/.gitignore", text);
        for (const char* file : {"a.c", "long.c", "x.c", "name5.c", "b.c", "\xE9t\xE9.c"})
            if (!testing_windows_binary() ||
                std::string(file).find('\xE9') == std::string::npos)  // names are UTF-16 there
                tree.write(std::string("repo/") + directory + "/" + file, "x\n");
    }
    expect_same_files_as_git(tree, tree.path("repo"));
}

// .git itself is never walked, and its files are never counted.
TEST_P(ignore_walk, git_directory_is_never_walked)
{
    temporary_tree tree;
    tree.write("repo/.git/hooks/h.c", "x\n");
    tree.write("repo/a.c", "x\n");
    const program_result result = run_ignoring(tree, tree.path("repo"));
    EXPECT_EQ(result.out, banner + listing(".c") + expected_table(".", expected_row({2, 1, 0, 0, 0, 1, 0}, "a.c")) +
                              expected_summary(run_totals{1, 1, {2, 1, 0, 0, 0, 1, 0}}));
    EXPECT_EQ(result.status, 0);
}

// The run's own patterns, as if written in an ignore file of the start
// directory, with or without git's rules; without them no ignore file is read.
TEST_P(ignore_walk, exclusions_leave_out_their_matches_with_or_without_git_rules)
{
    temporary_tree tree;
    for (const char* file : {"top.c", "m.pb.c", "vendor/v.c", "src/vendor/sv.c", "src/gen/out/g.c", "src/a,b.c",
                             "src/keep.c", "third_party/t.c"})
        tree.write(file, "x\n");
    tree.write(".gitignore", "top.c\n");
    const std::vector<std::pair<std::string, std::string>> exclusions = {
        {"TALLYX_EXCLUDE", "*.pb.c,/vendor,**/gen/**,third_party/,a\\,b.c"}};
    const line_tally one{2, 1, 0, 0, 0, 1, 0};
    const auto table = [&](const std::string& label, const std::vector<std::string>& files) {
        std::string rows;
        for (const std::string& file : files) rows += expected_row(one, file);
        return expected_table(label, rows);
    };
    const auto summary = [&](int files, int directories) {
        return expected_summary(run_totals{files, directories, {2 * files, files, 0, 0, 0, files, 0}});
    };
    // The start directory, src, src/gen (entered, its contents left out) and src/vendor.
    program_result result = run_with_home(tree, tree.root(), {"-s", "-v", "-d", ".", "c"}, exclusions);
    EXPECT_EQ(result.out, banner + listing(".c") + table(".", {"top.c"}) + table("src\\", {"keep.c"}) +
                              table("src\\vendor\\", {"sv.c"}) + summary(3, 4));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    auto with_git = exclusions;
    with_git.emplace_back("TALLYX_IGNORE", "git");
    result = run_with_home(tree, tree.root(), {"-s", "-v", "-d", ".", "c"}, with_git);
    EXPECT_EQ(result.out,
              banner + listing(".c") + table("src\\", {"keep.c"}) + table("src\\vendor\\", {"sv.c"}) + summary(2, 4));
    EXPECT_EQ(result.status, 0);
}

// Settings that are not understood are said so, and leave nothing out.
TEST_P(ignore_walk, settings_not_understood_are_reported)
{
    temporary_tree tree;
    tree.write("a.c", "x\n");
    tree.write(".gitignore", "a.c\n");
    const std::string counted = banner + listing(".c") + expected_summary(run_totals{1, 1, {2, 1, 0, 0, 0, 1, 0}});
    const struct {
        const char* name;
        const char* value;
        const char* message;
    } cases[] = {
        {"TALLYX_IGNORE", "gitignore", "tallyx: TALLYX_IGNORE=gitignore is neither git nor none; using none\n"},
        {"TALLYX_KEEP_GOING", "yes", "tallyx: TALLYX_KEEP_GOING=yes is neither 0 nor 1; using 0\n"},
        {"TALLYX_IGNORE", "NONE", ""},
        {"TALLYX_IGNORE", "", "tallyx: TALLYX_IGNORE= is neither git nor none; using none\n"},
        {"TALLYX_KEEP_GOING", "", "tallyx: TALLYX_KEEP_GOING= is neither 0 nor 1; using 0\n"},
        {"TALLYX_EXCLUDE", "", ""},
    };
    for (const auto& c : cases) {
        const program_result result = run_with_home(tree, tree.root(), {"-s", "c"}, {{c.name, c.value}});
        EXPECT_EQ(result.out, counted) << c.name << "=" << c.value;
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(result.status, 0);
    }
    const program_result taken = run_with_home(tree, tree.root(), {"-s", "c"}, {{"TALLYX_IGNORE", "Git"}});
    EXPECT_EQ(taken.out, banner + listing(".c") + expected_summary(0, 1));
}

RUN_AT_SUITE_THREAD_COUNTS(ignore_walk);

}  // namespace
