// Names outside ASCII, run through the built binary: counted, ordered by the
// bytes of their UTF-8 form and printed as UTF-8, on every system alike.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "expected_report.h"
#include "program_runner.h"

namespace {

class names : public threaded_run {};

// A row of counts, the C++ and C comments given as "C++/C", no brace line.
std::string row(int lines, int code, int commented, const char* comments, int empty, const std::string& name)
{
    long long cpp = 0, c = 0;
    std::sscanf(comments, "%lld/%lld", &cpp, &c);
    return expected_row(line_tally{lines, code, commented, cpp, c, empty, 0}, name);
}

// The summary of files of one code line and one empty line each.
std::string summary_of_code_lines(int files, int directories)
{
    run_totals totals;
    totals.files = files;
    totals.directories = directories;
    totals.lines.total = 2 * files;
    totals.lines.code = totals.lines.empty = files;
    return expected_summary(totals);
}

// Accented Latin, CJK and Greek names of files and directories at several
// depths, two names that differ only in the case of a letter outside ASCII,
// and extensions outside ASCII, one of them matched.
void make_named_tree(const temporary_tree& tree)
{
    tree.make_directory("\xce\xa9mega/\xe6\x97\xa5\xe6\x9c\xac");  // Ωmega/日本
    tree.make_directory("plain");
    tree.write("plain.c", "x\n");
    tree.write("\xc3\xbc.c", "// \xc3\xbc\n");                                      // ü.c
    tree.write("\xe6\x97\xa5\xe6\x9c\xac.c", "a\nb\n");                             // 日本.c
    tree.write("\xc3\x84rger.c", "x\n");                                            // Ärger.c
    tree.write("\xc3\xa4rger.c", "y\n");                                            // ärger.c
    tree.write("\xce\xa9mega/\xcf\x89.c", "z\n");                                   // Ωmega/ω.c
    tree.write("\xce\xa9mega/\xe6\x97\xa5\xe6\x9c\xac/\xe6\xb7\xb1.c", "/* */\n");  // Ωmega/日本/深.c
    tree.write("plain/q.\xc3\xa7\xc3\xa9", "q\n");                                  // q.çé: matched
    tree.write("plain/r.\xc3\x87\xc3\x89", "q\n");                                  // r.ÇÉ: case folds in ASCII only
}

const std::vector<std::string> arguments = {"-s", "-v", "-d", ".", "c", "\xc3\xa7\xc3\xa9"};

TEST_P(names, outside_ascii_counted_in_utf8_byte_order)
{
    temporary_tree tree;
    make_named_tree(tree);
    run_settings settings;
    settings.directory = tree.root();
    const program_result result = run_tallyx(arguments, settings);
    EXPECT_EQ(result.out, banner + listing(".c and .\xc3\xa7\xc3\xa9") + "Directory: .\n\n" + table_header +
                              row(2, 1, 0, "0/0", 1, "plain.c") + row(2, 1, 0, "0/0", 1, "\xc3\x84rger.c") +
                              row(2, 1, 0, "0/0", 1, "\xc3\xa4rger.c") + row(2, 0, 1, "1/0", 1, "\xc3\xbc.c") +
                              row(3, 2, 0, "0/0", 1, "\xe6\x97\xa5\xe6\x9c\xac.c") + "\n" + "Directory: plain\\\n\n" +
                              table_header + row(2, 1, 0, "0/0", 1, "q.\xc3\xa7\xc3\xa9") + "\n" +
                              "Directory: \xce\xa9mega\\\n\n" + table_header + row(2, 1, 0, "0/0", 1, "\xcf\x89.c") +
                              "\n" + "Directory: \xce\xa9mega\\\xe6\x97\xa5\xe6\x9c\xac\\\n\n" + table_header +
                              row(2, 0, 1, "0/1", 1, "\xe6\xb7\xb1.c") +
                              "\n"
                              "\n"
                              "Processed 8 files in 4 directories\n"
                              "\n"
                              "Total lines            : 17\n"
                              "Code lines             : 7\n"
                              "Commented lines        : 2 (C++: 1; C: 1)\n"
                              "Empty Lines            : 8\n"
                              "Brace Lines            : 0\n"
                              "Code/comments ratio    : 3.50\n"
                              "Source lines per file  : 2.12\n"
                              "Code lines per file    : 0.88\n"
                              "Comment lines per file : 0.25\n"
                              "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

TEST_P(names, start_directory_outside_ascii)
{
    temporary_tree tree;
    make_named_tree(tree);
    run_settings settings;
    settings.directory = tree.root();
    const program_result result = run_tallyx({"-v", "-d", "\xce\xa9mega", "c"}, settings);
    EXPECT_EQ(result.out, banner + listing(".c") + "Directory: \xce\xa9mega\n\n" + table_header +
                              row(2, 1, 0, "0/0", 1, "\xcf\x89.c") + "\n" + summary_of_code_lines(1, 1));
    EXPECT_EQ(result.status, 0);
}

// Names that Windows takes for devices, a name that ends in a dot, and a
// chain of directories over 1,000 characters of full path deep: ordinary
// files and directories, on every system alike.
TEST_P(names, device_names_trailing_dots_and_deep_paths)
{
    temporary_tree tree;
    const std::vector<std::string> top = {"aux.c", "com1.c", "con.c", "lpt1.c", "nul.c", "prn.h", "x.c"};
    for (const std::string& name : top) tree.write(name, "x;\n");
    tree.write("x.c.", "x;\n");  // its extension is empty: not selected
    std::string path, label;
    std::string tables;
    for (int level = 0; level < 100; ++level) {
        char component[16];
        std::snprintf(component, sizeof component, "y%08d", level);
        path += component;
        label += component;
        label += '\\';
        tree.make_directory(path);
        tree.write(path + "/f.c", "x;\n");
        tables += "Directory: " + label + "\n\n" + table_header + row(2, 1, 0, "0/0", 1, "f.c") + "\n";
        path += '/';
    }
    std::string top_table = "Directory: .\n\n" + table_header;
    for (const std::string& name : top) top_table += row(2, 1, 0, "0/0", 1, name);
    run_settings settings;
    settings.directory = tree.root();
    const program_result result = run_tallyx({"-s", "-v", "-d", ".", "c", "h"}, settings);
    EXPECT_EQ(result.out, banner + listing(".c and .h") + top_table + "\n" + tables + summary_of_code_lines(107, 101));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// The Windows build's report of a tree is the Linux build's, line ends folded.
TEST(names_across_systems, windows_report_is_the_linux_report)
{
    if (!testing_windows_binary()) GTEST_SKIP() << "compares the Windows build with the Linux build";
    temporary_tree tree;
    make_named_tree(tree);
    run_settings settings;
    settings.directory = tree.root();
    const program_result windows = run_tallyx(arguments, settings);
    settings.this_build = true;
    const program_result linux = run_tallyx(arguments, settings);
    ASSERT_EQ(linux.status, 0);
    EXPECT_EQ(windows.out.substr(banner.size()), linux.out.substr(banner.size()));
    EXPECT_EQ(windows.err, linux.err);
    EXPECT_EQ(windows.status, linux.status);
}

RUN_AT_SUITE_THREAD_COUNTS(names);

// A start directory given with the \\?\ prefix is used as given: one
// whose name ends in a dot is that directory, not the one without the dot.
TEST(names_on_windows, start_directory_with_the_long_path_prefix_is_used_as_given)
{
    if (!testing_windows_binary()) GTEST_SKIP() << "the long path prefix is Windows'";
    temporary_tree tree;
    tree.make_directory("dir.");
    tree.make_directory("dir");
    tree.write("dir./inner.c", "int a;\n");
    tree.write("dir/other.c", "int b;\n// c\n");
    run_settings settings;
    settings.directory = tree.root();
    const std::string start = "\\\\?\\" + native_path(tree.path("dir."));
    const program_result result = run_tallyx({"-v", "-d", start, "c"}, settings);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("  inner.c\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("other.c"), std::string::npos) << result.out;
}

// A relative start directory is the directory of that name as it is
// written, as it is below the start: one named like a device, or ending in
// a dot or a space, or reached through ".." is entered, not refused.
TEST(start_directory_names, relative_ones_are_named_as_written)
{
    temporary_tree tree;
    const char* const starts[] = {"con", "aux", "COM1.c.d", "dirdot.", "dirsp ", "con/../aux"};
    for (const char* directory : {"con", "aux", "COM1.c.d", "dirdot.", "dirsp "}) {
        tree.make_directory(directory);
        tree.write(std::string(directory) + "/a.c", "int a;\n// b\n");
    }
    run_settings settings;
    settings.directory = tree.root();
    for (const char* start : starts) {
        SCOPED_TRACE(start);
        const program_result result = run_tallyx({"-v", "-d", start, "c"}, settings);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_NE(result.out.find("  a.c\n"), std::string::npos) << result.out;
    }
}

// Every form of a start directory names the directory as it is written, as
// the relative form does: one named like a device or ending in a dot or a
// space is that directory, never a device or its neighbour without the dot
// or the space, and the walk below it opens the file "s.c " and enters the
// directory "d." (beside "s.c" and "d", which a rewritten name would reach).
// On Windows: absolute, root-relative, drive-relative and with either
// prefix; elsewhere the relative and absolute forms.
TEST(start_directory_names, every_form_names_the_directory_as_written)
{
    temporary_tree tree;
    const std::string names[] = {"con", "aux", "dirdot.", "dirsp ", "nul.c."};
    for (const std::string& name : names) {
        tree.write(name + "/a.c", "int a;\n// b\n");
        tree.write(name + "/s.c ", "int s;\n");
        tree.write(name + "/s.c", "/* wrong */\n");
        tree.write(name + "/d./b.c", "\n");
        tree.write(name + "/d/wrong.c", "int w;\n");
    }
    for (const char* neighbour : {"dirdot", "dirsp", "nul.c"}) tree.write(std::string(neighbour) + "/wrong.c", "w;\n");
    run_settings settings;
    settings.directory = tree.root();
    run_totals totals;
    totals.files = 5;
    totals.directories = 3;
    totals.lines = line_tally{11, 3, 2, 1, 1, 6, 0};
    const std::string rows = expected_row(line_tally{3, 1, 1, 1, 0, 1, 0}, "a.c") +
                             expected_row(line_tally{2, 0, 1, 0, 1, 1, 0}, "s.c") +
                             expected_row(line_tally{2, 1, 0, 0, 0, 1, 0}, "s.c ");
    const std::string below = expected_table("d\\", expected_row(line_tally{2, 1, 0, 0, 0, 1, 0}, "wrong.c")) +
                              expected_table("d.\\", expected_row(line_tally{2, 0, 0, 0, 0, 2, 0}, "b.c"));
    for (const std::string& name : names) {
        const std::string absolute = native_path(tree.path(name));
        std::vector<std::string> forms = {name, absolute, native_path(tree.path(name + "/d./..")), name + "/./d./../"};
        if (testing_windows_binary()) {
            const std::string without_drive = absolute.substr(2);  // Z:
            forms.insert(forms.end(), {without_drive, "Z:" + name, "z:d.\\..\\" + name, "\\\\.\\" + absolute,
                                       "//./" + absolute + "/d./..", "\\\\?\\" + absolute});
        }
        for (const std::string& start : forms) {
            SCOPED_TRACE("-d '" + start + "'");
            const program_result result = run_tallyx({"-s", "-v", "-d", start, "c", "c "}, settings);
            EXPECT_TRUE(same_report(
                banner + listing(".c and .c ") + expected_table(start, rows) + below + expected_summary(totals),
                result.out));
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.status, 0);
        }
    }
}

// A start directory with the prefix of devices and their volumes (\\.\) is used
// as it is, not turned into a UNC path.
TEST(names_on_windows, start_directory_with_the_device_prefix_is_used_as_given)
{
    if (!testing_windows_binary()) GTEST_SKIP() << "the device prefix is Windows'";
    temporary_tree tree;
    tree.make_directory("dir");
    tree.write("dir/inner.c", "int a;\n");
    run_settings settings;
    settings.directory = tree.root();
    const program_result result = run_tallyx({"-v", "-d", "\\\\.\\" + native_path(tree.path("dir")), "c"}, settings);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("  inner.c\n"), std::string::npos) << result.out;
}

// Names reach a terminal with their control characters (C0, DEL, C1 in
// UTF-8) shown as '?', so that a name cannot clear the screen, set the
// title or overwrite a row; a file gets the bytes as they are.
TEST(names_on_a_terminal, control_characters_are_shown_as_question_marks)
{
    POSIX_ONLY("pseudo-terminals, and names Windows does not take");
    temporary_tree tree;
    const std::vector<std::pair<std::string, std::string>> names = {
        {"a\x1b[2Jb.c", "a?[2Jb.c"},
        {"t\x1b]0;title\x07.c", "t?]0;title?.c"},
        {"c\rd.c", "c?d.c"},
        {"del\x7f.c", "del?.c"},
        {"csi\xc2\x9b"
         "31m.c",
         "csi?31m.c"},
        {"plain \xc3\xa9.c", "plain \xc3\xa9.c"},  // printable UTF-8 stays
    };
    const std::string directory = std::string("e\x01") + "f";
    tree.make_directory(directory);
    for (const auto& [name, shown] : names) tree.write(directory + "/" + name, "int a;\n");
    run_settings settings;
    settings.directory = tree.root();
    settings.environment = {{"TALLYX_PROGRESS", "0"}};
    const std::vector<std::string> arguments = {"-s", "-v", "-d", ".", "c"};
    const program_result in_file = run_tallyx(arguments, settings);
    ASSERT_EQ(in_file.status, 0);
    settings.output_to_terminal = true;
    const program_result on_terminal = run_tallyx(arguments, settings);
    ASSERT_EQ(on_terminal.status, 0);
    std::string expected = in_file.out;
    const auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << testing::PrintToString(from);
        expected.replace(at, from.size(), to);
    };
    replace("Directory: " + directory + "\\", "Directory: e?f\\");
    for (const auto& [name, shown] : names) replace("  " + name + "\n", "  " + shown + "\n");
    EXPECT_EQ(on_terminal.out, expected);
}

}  // namespace
