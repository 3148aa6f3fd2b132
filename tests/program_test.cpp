// Whole-program behaviour: the built binary run in temporary trees, its
// complete standard output, standard error and exit status compared.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "expected_report.h"
#include "program_runner.h"

namespace {

// Runs the built program on small trees made for the purpose and compares what it prints and
// returns with texts written out by hand. Many tests fill a temporary_tree and hand the arguments,
// the expected report and the status to expect_run, which adds the banner and checks both streams
// and the status. Tests that need only part of the output, or that give the run an output it
// cannot write to, call run_tallyx themselves. The three classes are empty and serve to group the
// tests, and each group is instantiated at the end of the file.
class command_line : public threaded_run {};
class counting : public threaded_run {};
class output : public threaded_run {};

// Compared byte for byte, so a change of wording or spacing in the program's help must be made
// here as well. The same text follows the error messages for an unknown option and for an empty
// list, which end with 255, while help that was asked for ends with 0.
const std::string usage =
    "Syntax: tallyx [-s] [-v] [-d dir-name] [-c] [-j] [ext [ext [ ...]]]\n"
    "\n"
    "  -s    Process files in the current directory and all subdirectories\n"
    "  -v    Produce verbose output\n"
    "  -d    Start in the specified directory\n"
    "  -c    Add common C/C++ extensions to the list\n"
    "  -j    Add common Java extensions to the list\n"
    "  -V    Print version information\n"
    "  -W    Print warranty information\n"
    "  -h    Print this help\n"
    "\n"
    "Examples:\n"
    "  tallyx cpp c h    ; Count lines in .cpp, .c and .h files\n"
    "  tallyx -c -j inc  ; Count lines in C/C++, Java and .inc files\n";

// Built from usage while the globals are initialised, which happens in order of definition within
// a file, so it has to stay below usage.
const std::string empty_list = "The extension list is empty. At least one extension must be specified.\n\n" + usage;

struct command_case {
    const char* name;
    std::vector<std::string> arguments;
    std::string out;  // after the banner
    // 0 after help, version, warranty or a finished report, 255 for an unknown option or an empty
    // extension list, 254 when the start directory cannot be entered.
    int status;
};

// The expected text leaves out the banner, which is added here. With err left at its default, the
// run must write nothing to standard error. The settings are a copy, so one object can serve
// several calls.
void expect_run(const std::string& directory, const std::vector<std::string>& arguments,
                const std::string& out_after_banner, int status, const std::string& err = "",
                run_settings settings = {})
{
    // The directory parameter replaces whatever the caller had put in settings.directory.
    settings.directory = directory;
    const program_result result = run_tallyx(arguments, settings);
    // EXPECT rather than ASSERT, so that one failing run shows its output, its error text and its
    // status together.
    EXPECT_EQ(result.out, banner + out_after_banner);
    EXPECT_EQ(result.err, err);
    EXPECT_EQ(result.status, status);
}

// Options and the extension list, in a tree that holds no file.
TEST_P(command_line, options_texts_and_statuses)
{
    temporary_tree tree;
    // Arguments are handled from left to right, and the first help, version or unknown option ends
    // the run. Only the character after the dash or slash selects the option: "/home" is help
    // because of its h, and "-dsrc" is a plain -d that takes "cpp" as its directory, which leaves
    // the extension list empty. The directory is entered after the whole line has been read, so
    // the listing comes before a failure to enter it, and "missing" does no harm when a later -d
    // names ".".
    const std::vector<command_case> cases = {
        {"no arguments", {}, empty_list, 255},
        {"options only", {"-s", "-v"}, empty_list, 255},
        {"help", {"-h"}, usage, 0},
        {"help by question mark", {"-?"}, usage, 0},
        {"help with slash", {"/h"}, usage, 0},
        {"question mark with slash", {"/?"}, usage, 0},
        {"only the second character counts", {"-help"}, usage, 0},
        {"option letters are case-sensitive", {"-H"}, "Unknown option: -H\n\n" + usage, 255},
        {"version", {"-V"}, "Version: 2.0.1\n", 0},
        {"warranty",
         {"-W"},
         "THIS PROGRAM IS DISTRIBUTED ON AN AS-IS BASIS, WITHOUT WARRANTY\n"
         "OF ANY KIND, EITHER EXPRESSED OR IMPLIED. USE THIS PROGRAM AT\n"
         "YOUR OWN RISK.\n",
         0},
        {"unknown option ends before help", {"-x", "-h"}, "Unknown option: -x\n\n" + usage, 255},
        {"help ends before unknown option", {"-h", "-x"}, usage, 0},
        {"lone dash", {"-"}, "Unknown option: -\n\n" + usage, 255},
        {"double dash", {"--"}, "Unknown option: --\n\n" + usage, 255},
        {"slash path is an option", {"/home"}, usage, 0},
        {"unknown slash option", {"/usr"}, "Unknown option: /usr\n\n" + usage, 255},
        {"percent in unknown option is text", {"-%s%n"}, "Unknown option: -%s%n\n\n" + usage, 255},
        {"-d takes the next argument", {"-d", "-s", "cpp"}, listing(".cpp") + "Can't change directory to -s\n", 254},
        {"-dsrc takes the next argument", {"-dsrc", "cpp"}, empty_list, 255},
        {"trailing -d means the current directory", {"cpp", "-d"}, listing(".cpp") + expected_summary(0), 0},
        {"empty start directory is the current one", {"-d", "", "cpp"}, listing(".cpp") + expected_summary(0), 0},
        {"later -d wins", {"-d", "missing", "-d", ".", "cpp"}, listing(".cpp") + expected_summary(0), 0},
        {"one extension", {"cpp"}, listing(".cpp") + expected_summary(0), 0},
        {"first typed form stays", {"CPP", "cpp"}, listing(".CPP") + expected_summary(0), 0},
        {"typed before -c", {"CPP", "-c"}, listing(".c, .CPP, .cxx, .h and .hpp") + expected_summary(0), 0},
        {"typed after -c", {"-c", "CPP"}, listing(".c, .cpp, .cxx, .h and .hpp") + expected_summary(0), 0},
        {"second -c adds nothing", {"-c", "-c"}, listing(".c, .cpp, .cxx, .h and .hpp") + expected_summary(0), 0},
        {"set order, not typed order", {"h", "cpp"}, listing(".cpp and .h") + expected_summary(0), 0},
        {"C and Java", {"-c", "-j"}, listing(".c, .cpp, .cxx, .h, .hpp and .java") + expected_summary(0), 0},
        {"a typed dot stays", {".cpp"}, listing("..cpp") + expected_summary(0), 0},
        {"percent in extension is text", {"%s%n%d"}, listing(".%s%n%d") + expected_summary(0), 0},
        {"empty argument is passed over", {"", "cpp"}, listing(".cpp") + expected_summary(0), 0},
        {"recursive flag counts directories below", {"-s", "cpp"}, listing(".cpp") + expected_summary(0, 3), 0},
        {"without it the start directory alone", {"cpp"}, listing(".cpp") + expected_summary(0, 1), 0},
    };
    // With -s the summary gives 3 directories: the start, below and below/further. Without -s it
    // gives 1. The other cases share this tree, so a file with a listed extension added here would
    // change their summaries.
    tree.make_directory("below/further");  // no file to count, but two directories below the start
    for (const command_case& c : cases) {
        // Names the case in a failure message, since the cases run in one loop inside one test.
        SCOPED_TRACE(c.name);
        expect_run(tree.root(), c.arguments, c.out, c.status);
    }
}

TEST_P(command_line, start_directory_that_cannot_be_entered)
{
    temporary_tree tree;
    // The name with spaces is a single argument. Even with -v, no directory label or table is
    // expected after the failure, only the listing and the message.
    expect_run(tree.root(), {"-v", "-d", "no such dir", "c"}, listing(".c") + "Can't change directory to no such dir\n",
               254);
}

TEST_P(counting, verbose_table_of_one_directory)
{
    temporary_tree tree;
    // Six lines, because the text after the last newline counts as an empty line of its own: one
    // code, two comments, one brace, two empty. This gives the row 6, 1, 2, 1/1, 2, 1.
    tree.write("a.cpp", "int a;\n// c\n/* x */\n{\n\n");
    // The comment runs over two lines, and each of them also holds code. The second has a C++
    // comment too, so it adds one to both kinds but only one to the commented lines: 3 lines, 2
    // code, 2 commented, 1/2.
    tree.write("b.h", "x /* a\nb */ y // z\n");
    tree.write("notes.txt", "not counted\n");
    tree.write("Makefile", "all:\n");
    // Without -d the label is the full path of the working directory, while the tests that pass
    // "-d ." expect a plain dot. The commented total is 4 although the kinds add up to 5, since
    // one line of b.h has both, and the ratio is 3 / 4 = 0.75.
    expect_run(tree.root(), {"-v", "cpp", "h"},
               listing(".cpp and .h") + "Directory: " + native_path(tree.root()) + "\n\n" + table_header +
                   "       6      1          2         1/1      2      1  a.cpp\n"
                   "       3      2          2         1/2      1      0  b.h\n"
                   "\n"
                   "\n"
                   "Processed 2 files in 1 directories\n"
                   "\n"
                   "Total lines            : 9\n"
                   "Code lines             : 3\n"
                   "Commented lines        : 4 (C++: 2; C: 3)\n"
                   "Empty Lines            : 3\n"
                   "Brace Lines            : 1\n"
                   "Code/comments ratio    : 0.75\n"
                   "Source lines per file  : 4.50\n"
                   "Code lines per file    : 1.50\n"
                   "Comment lines per file : 2.00\n"
                   "\n",
               0);
}

TEST_P(counting, start_directory_label_longer_than_259_bytes)
{
    POSIX_ONLY("working directories beyond the Windows path limit");
    temporary_tree tree;
    const std::string part(60, 'p');
    // Five parts of 60 bytes and four slashes make 304 bytes before the root is added. No single
    // part is long, so only the whole path goes past the length in the test's name.
    const std::string relative = part + "/" + part + "/" + part + "/" + part + "/" + part;
    tree.make_directory(relative);
    tree.write(relative + "/a.c", "x");
    const std::string directory = tree.path(relative);
    ASSERT_GT(directory.size(), 300u);
    run_settings settings;
    settings.directory = directory;
    const program_result result = run_tallyx({"-v", "c"}, settings);
    // Only the text before the table is compared. If the table header were absent, find would
    // return npos, substr would give the whole output and the comparison would fail.
    EXPECT_EQ(result.out.substr(0, result.out.find(table_header)),
              banner + listing(".c") + "Directory: " + directory + "\n\n");
    EXPECT_EQ(result.status, 0);
}

TEST_P(counting, selection_by_last_dot_in_byte_order)
{
    temporary_tree tree;
    // The extension is what follows the last dot, compared without regard to case, so pack.tar.GZ
    // matches gz and .cpp matches although nothing stands before its dot. A name that ends in a
    // dot, or has none, is not selected.
    for (const char* name : {"alpha.c", "Zeta.c", "pack.tar.GZ", ".cpp", "trailing.", "Makefile", "x.CPP", "y.txt"})
        tree.write(name, "a\n");
    // Each selected file holds "a" and a newline, hence one code line and one empty line. The rows
    // come in byte order: the dot before capitals, and capitals before small letters, so Zeta.c
    // precedes alpha.c.
    const std::string row = "       2      1          0         0/0      1      0  ";
    expect_run(tree.root(), {"-v", "-d", ".", "c", "cpp", "gz"},
               listing(".c, .cpp and .gz") + "Directory: .\n\n" + table_header + row + ".cpp\n" + row + "Zeta.c\n" +
                   row + "alpha.c\n" + row + "pack.tar.GZ\n" + row + "x.CPP\n" +
                   "\n"
                   "\n"
                   "Processed 5 files in 1 directories\n"
                   "\n"
                   "Total lines            : 10\n"
                   "Code lines             : 5\n"
                   "Commented lines        : 0 (C++: 0; C: 0)\n"
                   "Empty Lines            : 5\n"
                   "Brace Lines            : 0\n"
                   "Source lines per file  : 2.00\n"
                   "Code lines per file    : 1.00\n"
                   "Comment lines per file : 0.00\n"
                   "\n",
               0);
}

// An empty file has 0 lines, not one empty line, whereas a file holding a single newline would
// have two empty ones. Both files still count as processed.
TEST_P(counting, empty_files_give_rows_of_zeros_and_no_totals)
{
    temporary_tree tree;
    tree.write("a.c", "");
    tree.write("b.c", "");
    expect_run(tree.root(), {"-v", "-d", ".", "c"},
               listing(".c") + "Directory: .\n\n" + table_header +
                   "       0      0          0         0/0      0      0  a.c\n"
                   "       0      0          0         0/0      0      0  b.c\n"
                   "\n" +
                   expected_summary(2),
               0);
}

TEST_P(counting, ratio_example_and_quiet_mode)
{
    temporary_tree tree;
    // 20 lines in all, 10 of them code and 4 commented.
    tree.write("one.c", "a\nb\nc\nd\ne\n// c1\n// c2\n\n\n");           // 10 lines: 5 code, 2 comment, 3 empty
    // There is no newline at the end, so the final brace is the tenth line and no empty line
    // follows it, unlike in one.c.
    tree.write("two.c", "f\ng\nh\ni\nj\n/* c3 */\n/* c4 */\n{\n}\n}");  // 10 lines: 5 code, 2 comment, 3 brace
    tree.write("three.txt", "x\n");
    // Without -v there is no directory label, table or row, and the summary follows the listing
    // directly.
    expect_run(tree.root(), {"c"},
               listing(".c") +
                   "\n"
                   "Processed 2 files in 1 directories\n"
                   "\n"
                   "Total lines            : 20\n"
                   "Code lines             : 10\n"
                   "Commented lines        : 4 (C++: 2; C: 2)\n"
                   "Empty Lines            : 3\n"
                   "Brace Lines            : 3\n"
                   "Code/comments ratio    : 2.50\n"
                   "Source lines per file  : 10.00\n"
                   "Code lines per file    : 5.00\n"
                   "Comment lines per file : 2.00\n"
                   "\n",
               0);
}

// The totals rows follow from the total line count alone: files that hold
// only comments, or only empty lines, have no code line and still get them.
TEST_P(counting, totals_without_code_lines)
{
    struct summary_case {
        const char* name;
        const char* contents;
        // The rows from the total line count down; the line with the number of files is added in
        // the loop.
        std::string summary;
    };
    // The ratio row depends on commented lines, not on code lines: 0 code over 2 commented prints
    // 0.00, while the file of empty lines has nothing to divide by and gets no such row. Its two
    // newlines make three lines.
    const summary_case cases[] = {
        {"only comments", "// a\n/* b */",
         "Total lines            : 2\n"
         "Code lines             : 0\n"
         "Commented lines        : 2 (C++: 1; C: 1)\n"
         "Empty Lines            : 0\n"
         "Brace Lines            : 0\n"
         "Code/comments ratio    : 0.00\n"
         "Source lines per file  : 2.00\n"
         "Code lines per file    : 0.00\n"
         "Comment lines per file : 2.00\n"},
        {"only empty lines", "\n\n",
         "Total lines            : 3\n"
         "Code lines             : 0\n"
         "Commented lines        : 0 (C++: 0; C: 0)\n"
         "Empty Lines            : 3\n"
         "Brace Lines            : 0\n"
         "Source lines per file  : 3.00\n"
         "Code lines per file    : 0.00\n"
         "Comment lines per file : 0.00\n"},
    };
    for (const summary_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tree for each case, so that a.c is the only file counted.
        temporary_tree tree;
        tree.write("a.c", c.contents);
        expect_run(tree.root(), {"-d", ".", "c"},
                   listing(".c") + "\nProcessed 1 files in 1 directories\n\n" + c.summary + "\n", 0);
    }
}

TEST_P(counting, every_kind_of_line)
{
    temporary_tree tree;
    // Of the 11 lines, 5 hold code and 8 hold a comment. Lines with both kinds of comment count
    // once in the 8 but in each of C++: 4 and C: 6. The ratio 5 / 8 is exactly 0.625, halfway
    // between two printable values, and is expected as 0.62.
    tree.write("all.cpp",
               "\n"                   // empty
               "{\n"                  // brace
               "int x;\n"             // code
               "/* c */\n"            // C comment
               "// cpp\n"             // C++ comment
               "/* c */ // cpp\n"     // both comments
               "x; /* c */\n"         // code and C comment
               "x; // cpp\n"          // code and C++ comment
               "x; /* c */ // cpp\n"  // code and both
               "/* open\n"            // C comment
               "still */ \"s\" x;");  // code and C comment, last line
    expect_run(tree.root(), {"-v", "-d", ".", "cpp"},
               listing(".cpp") + "Directory: .\n\n" + table_header +
                   "      11      5          8         4/6      1      1  all.cpp\n"
                   "\n"
                   "\n"
                   "Processed 1 files in 1 directories\n"
                   "\n"
                   "Total lines            : 11\n"
                   "Code lines             : 5\n"
                   "Commented lines        : 8 (C++: 4; C: 6)\n"
                   "Empty Lines            : 1\n"
                   "Brace Lines            : 1\n"
                   "Code/comments ratio    : 0.62\n"
                   "Source lines per file  : 11.00\n"
                   "Code lines per file    : 5.00\n"
                   "Comment lines per file : 8.00\n"
                   "\n",
               0);
}

TEST_P(counting, default_rule_byte_lands_in_the_report)
{
    temporary_tree tree;
    // The counts are those of a plain "a" line with its newline: 2 lines, 1 code, 1 empty. What
    // differs is the report, where one more line break is expected between the table header and
    // the row.
    tree.write("cr.c", "a\r\r\n");
    expect_run(tree.root(), {"-v", "-d", ".", "c"},
               listing(".c") + "Directory: .\n\n" + table_header + "\n" +
                   "       2      1          0         0/0      1      0  cr.c\n"
                   "\n"
                   "\n"
                   "Processed 1 files in 1 directories\n"
                   "\n"
                   "Total lines            : 2\n"
                   "Code lines             : 1\n"
                   "Commented lines        : 0 (C++: 0; C: 0)\n"
                   "Empty Lines            : 1\n"
                   "Brace Lines            : 0\n"
                   "Source lines per file  : 2.00\n"
                   "Code lines per file    : 1.00\n"
                   "Comment lines per file : 0.00\n"
                   "\n",
               0);
}

TEST_P(counting, files_with_none_selected_print_no_table)
{
    temporary_tree tree;
    tree.write("a.txt", "x\n");
    // The label and the table header wait for a selected file, so even with -v the listing is
    // followed directly by the summary.
    expect_run(tree.root(), {"-v", "c"}, listing(".c") + expected_summary(0), 0);
}

TEST_P(counting, file_that_cannot_be_opened_still_counts)
{
    POSIX_ONLY("a dangling symbolic link");
    temporary_tree tree;
    tree.write("b.c", "x\n");
    // A symbolic link can be made to a target that does not exist, so a.c has a matching name but
    // cannot be opened.
    ASSERT_EQ(symlink("nowhere.c", tree.path("a.c").c_str()), 0);
    // The message goes to standard output in the place of a.c's row, and the status stays 0. The
    // file adds no lines but is counted, so the averages divide by 2: 2 / 2 = 1.00 lines and 1 / 2
    // = 0.50 code lines per file.
    expect_run(tree.root(), {"-v", "-d", ".", "c"},
               listing(".c") + "Directory: .\n\n" + table_header +
                   "Cannot open file a.c (No such file or directory)\n"
                   "       2      1          0         0/0      1      0  b.c\n"
                   "\n"
                   "\n"
                   "Processed 2 files in 1 directories\n"
                   "\n"
                   "Total lines            : 2\n"
                   "Code lines             : 1\n"
                   "Commented lines        : 0 (C++: 0; C: 0)\n"
                   "Empty Lines            : 1\n"
                   "Brace Lines            : 0\n"
                   "Source lines per file  : 1.00\n"
                   "Code lines per file    : 0.50\n"
                   "Comment lines per file : 0.00\n"
                   "\n",
               0);
}

TEST_P(counting, unreadable_file_is_reported)
{
    POSIX_ONLY("file permissions");
    temporary_tree tree;
    tree.write("secret.c", "x\n");
    chmod(tree.path("secret.c").c_str(), 0);
    run_settings settings;
    // Root can read a file whatever its mode, so with full privileges the open would succeed and
    // no message would appear.
    settings.unprivileged = true;
    expect_run(tree.root(), {"-d", ".", "c"},
               listing(".c") + "Cannot open file secret.c (Permission denied)\n" + expected_summary(1), 0, "",
               settings);
}

TEST_P(counting, special_files_are_left_out)
{
    POSIX_ONLY("FIFOs, sockets and links");
    temporary_tree tree;
    // Opening a FIFO to read normally blocks until a writer comes, so a program that tried to
    // count this one could hang.
    ASSERT_EQ(mkfifo(tree.path("pipe.c").c_str(), 0644), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = tree.path("sock.c");
    // sun_path is a short fixed array. A longer path would be cut by snprintf, and the socket
    // would then appear under another name or in another place.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
    // Binding is what creates the socket's entry in the directory.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(symlink("/dev/null", tree.path("null.c").c_str()), 0);
    // Links are judged by what they lead to: this one and the link to the device are left out,
    // whereas a link that leads nowhere is counted, as the test of files that cannot be opened
    // shows.
    ASSERT_EQ(symlink("pipe.c", tree.path("linked-pipe.c").c_str()), 0);
    // One ordinary file, left empty, shows that the run did look through the directory and that
    // only the special files are missing from the table.
    tree.write("real.c", "");
    expect_run(tree.root(), {"-v", "-d", ".", "c"},
               listing(".c") + "Directory: .\n\n" + table_header +
                   "       0      0          0         0/0      0      0  real.c\n"
                   "\n" +
                   expected_summary(1),
               0);
    close(sock);
}

TEST_P(output, full_standard_output_is_a_failure)
{
    temporary_tree tree;
    tree.write("a.c", "x\n");
    run_settings settings;
    settings.output_to_full_device = true;
    settings.directory = tree.root();
    // Both a report and the help text are tried, since a failed write must turn either into status
    // 2, although each would otherwise end with 0.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{{"c"}, {"-h"}}) {
        const program_result result = run_tallyx(arguments, settings);
        EXPECT_EQ(result.err, "tallyx: cannot write standard output: No space left on device\n");
        EXPECT_EQ(result.status, 2);
    }
}

// A TEST_P body runs only for the parameters its suite is instantiated with, so a new suite class
// needs a line of its own here. The expected texts are the same at each thread count.
RUN_AT_SUITE_THREAD_COUNTS(command_line);
RUN_AT_SUITE_THREAD_COUNTS(counting);
RUN_AT_SUITE_THREAD_COUNTS(output);

}  // namespace
