// The progress line on a terminal: shown on standard error once the run has
// gone on for a while (the tests set the delay to nothing), redrawn in place,
// and always erased by the end, whatever ends the run; never on a standard
// error that is a file or a pipe, and never with TALLYX_PROGRESS=0. Standard
// output is the same as with both streams in files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "expected_report.h"
#include "program_runner.h"

namespace {

void make_tree(const temporary_tree& tree, int files) { write_small_files(tree, {"", "sub"}, files); }

run_settings on_terminal(const temporary_tree& tree, const char* delay_ms = "0")
{
    run_settings settings;
    settings.directory = tree.root();
    settings.threads = 1;
    settings.error_to_terminal = true;
    settings.environment = {{"TALLYX_PROGRESS_DELAY_MS", delay_ms}};
    return settings;
}

// Where the last progress line starts ("tallyx: " and a count, unlike the
// program's messages), or npos.
std::size_t last_progress_line(const std::string& terminal)
{
    for (std::size_t at = terminal.rfind("tallyx: "); at != std::string::npos;
         at = terminal.rfind("tallyx: ", at - 1)) {
        const std::size_t digit = at + 8;
        if (digit < terminal.size() && terminal[digit] >= '0' && terminal[digit] <= '9') return at;
        if (at == 0) break;
    }
    return std::string::npos;
}

// The terminal's text ends with the line blanked out: CR, spaces, CR.
void expect_erased(const std::string& terminal)
{
    const std::size_t last_line = last_progress_line(terminal);
    ASSERT_NE(last_line, std::string::npos) << "no progress line was drawn";
    const std::size_t blank = terminal.find("\r ", last_line);
    ASSERT_NE(blank, std::string::npos) << testing::PrintToString(terminal.substr(last_line));
    const std::size_t blanks_end = terminal.find_first_not_of(' ', blank + 1);
    ASSERT_NE(blanks_end, std::string::npos);
    EXPECT_EQ(terminal[blanks_end], '\r');
    EXPECT_GE(blanks_end - blank - 1, terminal.find_first_of("\r", last_line) - last_line)
        << "the blanks do not cover the line";
}

// What comes after the progress lines and their erasure: the run's own messages.
std::string after_progress(const std::string& terminal)
{
    const std::size_t last_line = last_progress_line(terminal);
    if (last_line == std::string::npos) return terminal;
    const std::size_t blank = terminal.find("\r ", last_line);
    const std::size_t blanks_end = terminal.find_first_not_of(' ', blank + 1);
    return terminal.substr(blanks_end + 1);
}

TEST(progress, drawn_on_a_terminal_and_erased_at_the_end)
{
    POSIX_ONLY("pseudo-terminals");
    temporary_tree tree;
    make_tree(tree, 400);
    run_settings files;
    files.directory = tree.root();
    files.threads = 1;
    const std::vector<std::string> arguments = {"-s", "-v", "-d", ".", "c"};
    const program_result expected = run_tallyx(arguments, files);
    for (int threads : {1, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        run_settings settings = on_terminal(tree);
        settings.threads = threads;
        const program_result result = run_tallyx(arguments, settings);
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(same_report(expected.out, result.out));
        expect_erased(result.err);
        EXPECT_EQ(after_progress(result.err), "");
        EXPECT_NE(result.err.find(" files, "), std::string::npos);
        EXPECT_NE(result.err.find(" directories, 0 s"), std::string::npos);
    }
}

TEST(progress, never_on_a_file_nor_when_turned_off_nor_in_the_first_second)
{
    POSIX_ONLY("pseudo-terminals");
    temporary_tree tree;
    make_tree(tree, 400);
    run_settings to_file;
    to_file.directory = tree.root();
    to_file.environment = {{"TALLYX_PROGRESS_DELAY_MS", "0"}};
    EXPECT_EQ(run_tallyx({"-s", "-d", ".", "c"}, to_file).err, "");
    run_settings turned_off = on_terminal(tree);
    turned_off.environment.push_back({"TALLYX_PROGRESS", "0"});
    EXPECT_EQ(run_tallyx({"-s", "-d", ".", "c"}, turned_off).err, "");
    // The usual delay: a run this short ends before the line would appear.
    EXPECT_EQ(run_tallyx({"-s", "-d", ".", "c"}, on_terminal(tree, "1000")).err, "");
}

TEST(progress, erased_when_a_directory_cannot_be_entered)
{
    POSIX_ONLY("permissions and pseudo-terminals");
    temporary_tree tree;
    make_tree(tree, 60);
    tree.make_directory("zlocked/inner");
    chmod(tree.path("zlocked").c_str(), 0);
    run_settings settings = on_terminal(tree);
    settings.unprivileged = true;
    const program_result result = run_tallyx({"-s", "-d", ".", "c"}, settings);
    EXPECT_EQ(result.status, 254);
    EXPECT_NE(result.out.find("Can't change directory to zlocked\n"), std::string::npos);
    expect_erased(result.err);
    EXPECT_EQ(after_progress(result.err), "");
}

// Settings of the line that it cannot take get a line on standard error and
// the default, as the other settings do; those it takes, none.
TEST(progress, settings_it_cannot_take_are_said_so)
{
    temporary_tree tree;
    tree.write("a.c", "int a;\n");
    struct setting_case {
        const char* name;
        const char* value;
        const char* warning;
    };
    const setting_case cases[] = {
        {"TALLYX_PROGRESS", "0", ""},
        {"TALLYX_PROGRESS", "1", ""},
        {"TALLYX_PROGRESS", "", "tallyx: TALLYX_PROGRESS= is neither 0 nor 1; using 1\n"},
        {"TALLYX_PROGRESS", "yes", "tallyx: TALLYX_PROGRESS=yes is neither 0 nor 1; using 1\n"},
        {"TALLYX_PROGRESS", "00", "tallyx: TALLYX_PROGRESS=00 is neither 0 nor 1; using 1\n"},
        {"TALLYX_PROGRESS_DELAY_MS", "0", ""},
        {"TALLYX_PROGRESS_DELAY_MS", "250", ""},
        {"TALLYX_PROGRESS_DELAY_MS", "-5",
         "tallyx: TALLYX_PROGRESS_DELAY_MS=-5 is not a number of milliseconds; using 1000\n"},
        {"TALLYX_PROGRESS_DELAY_MS", "1s",
         "tallyx: TALLYX_PROGRESS_DELAY_MS=1s is not a number of milliseconds; using 1000\n"},
        {"TALLYX_PROGRESS_DELAY_MS", "",
         "tallyx: TALLYX_PROGRESS_DELAY_MS= is not a number of milliseconds; using 1000\n"},
    };
    run_settings plain;
    plain.directory = tree.root();
    const program_result expected = run_tallyx({"-d", ".", "c"}, plain);
    for (const setting_case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        run_settings settings = plain;
        settings.environment = {{c.name, c.value}};
        const program_result result = run_tallyx({"-d", ".", "c"}, settings);
        EXPECT_EQ(result.err, c.warning);
        EXPECT_EQ(result.out, expected.out);
        EXPECT_EQ(result.status, 0);
    }
}

// With the JSON report in a file, the message for a directory that cannot
// be entered goes to the terminal: after the line is erased, and with the
// name's control characters shown as '?', as the text report shows them.
TEST(progress, json_report_message_on_the_terminal_erases_the_line_and_shows_the_name_safely)
{
    POSIX_ONLY("permissions and pseudo-terminals");
    temporary_tree tree;
    make_tree(tree, 60);
    const std::string locked = "zlocked\x1b]0;title\x07\x1b[2J";
    tree.make_directory(locked + "/inner");
    chmod(tree.path(locked).c_str(), 0);
    run_settings settings = on_terminal(tree);
    settings.unprivileged = true;
    settings.environment.push_back({"TALLYX_FORMAT", "json"});
    const program_result result = run_tallyx({"-s", "-d", ".", "c"}, settings);
    EXPECT_EQ(result.status, 254);
    expect_erased(result.err);
    EXPECT_EQ(after_progress(result.err), "Can't change directory to zlocked?]0;title??[2J\r\n");
}

// Whichever of the signals that end a run from the terminal comes, and on
// whichever thread it would land, the line is erased: the counting threads
// never take them.
TEST(progress, erased_when_the_run_is_interrupted)
{
    POSIX_ONLY("signals and pseudo-terminals");
    temporary_tree tree;
    make_tree(tree, 3000);
    for (const int threads : {1, 8})
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            SCOPED_TRACE(std::to_string(signal_number) + ", " + std::to_string(threads) + " threads");
            run_settings settings = on_terminal(tree);
            settings.threads = threads;
            settings.unread_pipe = true;  // the run blocks on its output until the signal comes
            settings.signal_on_progress = signal_number;
            const program_result result = run_tallyx({"-s", "-v", "-d", ".", "c"}, settings);
            EXPECT_EQ(result.status, 128 + signal_number);
            expect_erased(result.err);
            // An emulator that runs the program (qemu) may say that it dumped core for SIGQUIT.
            std::string after = after_progress(result.err);
            if (after.rfind("qemu: ", 0) == 0 && !testing_this_build()) after.clear();
            EXPECT_EQ(after, "");
        }
}

TEST(progress, erased_before_the_message_of_a_failed_write)
{
    POSIX_ONLY("pseudo-terminals");
    temporary_tree tree;
    make_tree(tree, 2000);
    run_settings settings = on_terminal(tree);
    settings.output_to_full_device = true;
    const program_result result = run_tallyx({"-s", "-v", "-d", ".", "c"}, settings);
    EXPECT_EQ(result.status, 2);
    expect_erased(result.err);
    EXPECT_EQ(after_progress(result.err), "tallyx: cannot write standard output: No space left on device\r\n");
}

// On a narrow terminal the line is cut short of the last column, so that it
// never wraps into a row that CR cannot take back.
TEST(progress, cut_to_the_terminals_width)
{
    POSIX_ONLY("pseudo-terminals");
    temporary_tree tree;
    make_tree(tree, 3000);
    run_settings settings = on_terminal(tree);
    settings.terminal_columns = 24;
    settings.unread_pipe = true;
    settings.signal_on_progress = SIGINT;
    const program_result result = run_tallyx({"-s", "-v", "-d", ".", "c"}, settings);
    const std::size_t last = last_progress_line(result.err);
    ASSERT_NE(last, std::string::npos);
    for (std::size_t at = result.err.find("tallyx: "); at != std::string::npos;
         at = result.err.find("tallyx: ", at + 1)) {
        const std::size_t line_end = result.err.find('\r', at);
        // Short of the last column, and of the two an echoed ^C takes.
        EXPECT_LE((line_end == std::string::npos ? result.err.size() : line_end) - at, 21u)
            << testing::PrintToString(result.err.substr(at, 60));
    }
    expect_erased(result.err);
}

// A reader of the output that goes away ends the run by SIGPIPE, as it
// would have without a line, but with the line erased first.
TEST(progress, erased_when_the_reader_of_the_output_goes)
{
    POSIX_ONLY("pseudo-terminals");
    temporary_tree tree;
    make_tree(tree, 3000);
    run_settings settings = on_terminal(tree);
    settings.closed_pipe = true;
    const program_result result = run_tallyx({"-s", "-v", "-d", ".", "c"}, settings);
    EXPECT_EQ(result.status, 128 + SIGPIPE);
    expect_erased(result.err);
    EXPECT_EQ(after_progress(result.err), "");
}

// The blanks of each erasure, in order: how many there were.
std::vector<std::size_t> erasures(const std::string& terminal)
{
    std::vector<std::size_t> blanks;
    for (std::size_t at = terminal.find("\r "); at != std::string::npos; at = terminal.find("\r ", at + 1)) {
        const std::size_t end = terminal.find_first_not_of(' ', at + 1);
        if (end != std::string::npos && terminal[end] == '\r') blanks.push_back(end - at - 1);
    }
    return blanks;
}

// The lines drawn after the given place, each without its CR.
std::vector<std::string> lines_drawn(const std::string& terminal, std::size_t from = 0)
{
    std::vector<std::string> lines;
    for (std::size_t at = terminal.find("\rtallyx: ", from); at != std::string::npos;
         at = terminal.find("\rtallyx: ", at + 1)) {
        const std::size_t end = terminal.find('\r', at + 1);
        lines.push_back(terminal.substr(at + 1, (end == std::string::npos ? terminal.size() : end) - at - 1));
    }
    return lines;
}

// Run settings for a run that goes on for a while with a line drawn: the
// open of one file waits 1.5 s, during which the line is redrawn.
run_settings waiting_on_terminal(const temporary_tree& tree, int columns)
{
    run_settings settings = on_terminal(tree);
    settings.threads = 2;
    settings.terminal_columns = columns;
    settings.open_fault = "f10.c:slow:0";
    return settings;
}

// A terminal made narrower while the line shows: the line is erased within
// the new width (more blanks than a row holds would wrap) and drawn again
// to fit it.
TEST(progress, fits_a_terminal_made_narrower)
{
    POSIX_ONLY("pseudo-terminals and preloaded faults");
    temporary_tree tree;
    make_tree(tree, 40);
    run_settings settings = waiting_on_terminal(tree, 80);
    settings.resize_on_progress = 30;
    const program_result result = run_tallyx({"-s", "-d", ".", "c"}, settings);
    if (result.fault_log.empty()) GTEST_SKIP() << "the fault library does not reach this build";
    EXPECT_EQ(result.status, 0);
    const std::vector<std::string> lines = lines_drawn(result.err);
    ASSERT_GE(lines.size(), 2u) << testing::PrintToString(result.err);
    EXPECT_GT(lines.front().size(), 30u) << "drawn for 80 columns first";
    EXPECT_LE(lines.back().size(), 27u) << "then for 30";
    for (std::size_t blanks : erasures(result.err)) EXPECT_LE(blanks, 30u) << "an erasure wraps";
    expect_erased(result.err);
}

// Stopped from the terminal (Ctrl+Z), the run takes its line off first, and
// draws it again once it goes on.
TEST(progress, erased_on_a_stop_and_drawn_again_on_going_on)
{
    POSIX_ONLY("pseudo-terminals and preloaded faults");
    temporary_tree tree;
    make_tree(tree, 40);
    run_settings settings = waiting_on_terminal(tree, 80);
    settings.stop_on_progress = true;
    const program_result result = run_tallyx({"-s", "-d", ".", "c"}, settings);
    if (result.fault_log.empty()) GTEST_SKIP() << "the fault library does not reach this build";
    EXPECT_EQ(result.status, 0);
    const std::size_t first_line = result.err.find("\rtallyx: ");
    ASSERT_NE(first_line, std::string::npos);
    const std::size_t erased_for_stop = result.err.find("\r ", first_line);
    ASSERT_NE(erased_for_stop, std::string::npos) << testing::PrintToString(result.err);
    EXPECT_FALSE(lines_drawn(result.err, erased_for_stop).empty()) << "not drawn again after the stop";
    expect_erased(result.err);
}

// While the report waits for a file that is slow to come (here its open
// waits 1.5 s), the line goes on being redrawn: the time in it moves on.
TEST(progress, redrawn_while_the_report_waits_for_a_file)
{
    POSIX_ONLY("pseudo-terminals and preloaded faults");
    temporary_tree tree;
    make_tree(tree, 40);
    for (const char* read_path : both_read_paths) {
        SCOPED_TRACE(read_path);
        run_settings settings = on_terminal(tree);
        settings.threads = 2;
        settings.open_fault = "f10.c:slow:0";
        settings.environment.push_back({"TALLYX_IO", read_path});
        const program_result result = run_tallyx({"-s", "-d", ".", "c"}, settings);
        if (result.fault_log.empty()) GTEST_SKIP() << "the fault library does not reach this build";
        EXPECT_EQ(result.status, 0);
        // The same count of files drawn at 0 s and again at 1 s: drawn while it waited.
        bool redrawn = false;
        for (std::size_t at = result.err.find("tallyx: "); at != std::string::npos && !redrawn;
             at = result.err.find("tallyx: ", at + 1)) {
            const std::string line = result.err.substr(at, result.err.find('\r', at) - at);
            const std::size_t files_end = line.find(" files, ");
            if (files_end == std::string::npos || line.size() < 5 || line.substr(line.size() - 5) != ", 0 s") continue;
            const std::string later = line.substr(0, files_end) + " files, ";
            for (std::size_t next = result.err.find(later, at + 1); next != std::string::npos && !redrawn;
                 next = result.err.find(later, next + 1))
                redrawn =
                    result.err.substr(next, result.err.find('\r', next) - next).find(", 1 s") != std::string::npos;
        }
        EXPECT_TRUE(redrawn) << testing::PrintToString(result.err);
        expect_erased(result.err);
    }
}

}  // namespace
