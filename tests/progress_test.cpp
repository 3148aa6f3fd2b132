// The progress line on a terminal: shown on standard error once the run has
// gone on for a while (the tests set the delay to nothing), redrawn in place,
// and always erased by the end, whatever ends the run; never on a standard
// error that is a file or a pipe, and never with TALLYX_PROGRESS=0. Standard
// output is the same as with both streams in files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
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

// A terminal's screen as the bytes written to it leave it: its rows, the
// cursor, and which rows a line too long for one goes on from. Made
// narrower, a terminal that reflows (tmux, most terminal emulators) joins
// each line that wrapped and wraps it again at the new width, the cursor
// kept where it was in the line's text; one that does not cuts its rows
// short. It knows CR, LF, BS, printable bytes, and of the escape sequences
// the erasures below the cursor (ED) and to the row's end (EL) and the
// cursor's moves up and down (CUU, CUD); it passes over the others.
class terminal_screen {
public:
    explicit terminal_screen(int columns) : columns_(columns) {}

    void write(const std::string& bytes)
    {
        for (std::size_t at = 0; at < bytes.size(); ++at) {
            const char c = bytes[at];
            if (c == '\x1b') {
                at = escape(bytes, at);
            } else if (c == '\r') {
                column_ = 0;
            } else if (c == '\n') {
                to_row(row_ + 1);
            } else if (c == '\b') {
                column_ = std::max(0, std::min(column_, columns_ - 1) - 1);
            } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
                put(c);
            }
        }
    }

    void resize(int columns, bool reflow)
    {
        if (!reflow) {
            for (std::string& row : rows_)
                if (static_cast<int>(row.size()) > columns) row.resize(static_cast<std::size_t>(columns));
            columns_ = columns;
            column_ = std::min(column_, columns_);
            return;
        }
        // The lines, and the cursor's line and place in it.
        std::vector<std::string> lines;
        std::size_t cursor_line = 0, cursor_offset = 0;
        for (std::size_t row = 0; row < rows_.size(); ++row) {
            const bool goes_on = row > 0 && wrapped_[row - 1];
            if (!goes_on) lines.emplace_back();
            if (row == row_) cursor_line = lines.size() - 1, cursor_offset = lines.back().size() + column_;
            std::string text = rows_[row];
            if (wrapped_[row]) text.resize(static_cast<std::size_t>(columns_), ' ');
            lines.back() += text;
        }
        columns_ = columns;
        rows_.clear();
        wrapped_.clear();
        const auto width = static_cast<std::size_t>(columns);
        for (std::size_t line = 0; line < lines.size(); ++line) {
            const std::size_t first = rows_.size();
            const std::string& text = lines[line];
            for (std::size_t at = 0; at == 0 || at < text.size(); at += width) {
                rows_.push_back(text.substr(at, width));
                wrapped_.push_back(at + width < text.size());
            }
            if (line == cursor_line) {
                row_ = first + cursor_offset / width;
                column_ = static_cast<int>(cursor_offset % width);
                // Right after a text that fills its last row, the cursor stays
                // in that row, its next character to wrap (as tmux 3.3a keeps it).
                if (cursor_offset > 0 && cursor_offset == text.size() && cursor_offset % width == 0)
                    row_ -= 1, column_ = columns;
                while (rows_.size() <= row_) rows_.emplace_back(), wrapped_.push_back(false);
            }
        }
    }

    // The rows that hold anything but blanks, each with an LF.
    std::string text() const
    {
        std::string all;
        for (const std::string& row : rows_) {
            const std::size_t end = row.find_last_not_of(' ');
            if (end != std::string::npos) all += row.substr(0, end + 1) + "\n";
        }
        return all;
    }

private:
    void to_row(std::size_t row)
    {
        row_ = row;
        while (rows_.size() <= row_) rows_.emplace_back(), wrapped_.push_back(false);
    }

    void put(char c)
    {
        if (column_ >= columns_) {  // a character after the last column goes on in the next row
            wrapped_[row_] = true;
            to_row(row_ + 1);
            column_ = 0;
        }
        std::string& row = rows_[row_];
        if (static_cast<int>(row.size()) <= column_) row.resize(static_cast<std::size_t>(column_) + 1, ' ');
        row[static_cast<std::size_t>(column_++)] = c;
    }

    // The escape sequence at at: where it ends.
    std::size_t escape(const std::string& bytes, std::size_t at)
    {
        if (at + 1 >= bytes.size()) return at;
        if (bytes[at + 1] != '[') return at + 1;
        std::size_t end = at + 2;
        while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
        if (end >= bytes.size()) return end;
        const std::string parameter = bytes.substr(at + 2, end - at - 2);
        const auto cut_row = [&] {
            std::string& row = rows_[row_];
            if (static_cast<int>(row.size()) > column_) row.resize(static_cast<std::size_t>(column_));
            wrapped_[row_] = false;
        };
        if (bytes[end] == 'J' && (parameter.empty() || parameter == "0")) {
            cut_row();
            rows_.resize(row_ + 1);
            wrapped_.resize(row_ + 1);
        } else if (bytes[end] == 'K' && (parameter.empty() || parameter == "0")) {
            cut_row();
        } else if (bytes[end] == 'A' || bytes[end] == 'B') {
            const std::size_t rows = parameter.empty() ? 1 : std::stoul(parameter);
            if (bytes[end] == 'A')
                row_ = row_ > rows ? row_ - rows : 0;
            else
                to_row(row_ + rows);
            column_ = std::min(column_, columns_ - 1);
        }
        return end;
    }

    int columns_;
    std::vector<std::string> rows_{std::string()};
    std::vector<bool> wrapped_{false};
    std::size_t row_ = 0;
    int column_ = 0;  // columns_ after a character in the last column: the next one wraps
};

// The rows of a screen that hold "tallyx: " and a count: what is left of the line.
std::string progress_left(const terminal_screen& screen)
{
    std::string left;
    const std::string text = screen.text();
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::string row = text.substr(at, end - at);
        const std::size_t line = row.find("tallyx: ");
        if (line != std::string::npos && line + 8 < row.size() && row[line + 8] >= '0' && row[line + 8] <= '9')
            left += row + "\n";
        at = end + 1;
    }
    return left;
}

// What the line leaves of itself on a terminal of so many columns.
std::string progress_left(const std::string& terminal, int columns = 80)
{
    terminal_screen screen(columns);
    screen.write(terminal);
    return progress_left(screen);
}

// The line is erased to the end of its row (and of each row it has come to take).
const std::string erase_row = "\x1b[K";

// The line was drawn, and erased after it was drawn last, with nothing of it left on the screen.
void expect_erased(const std::string& terminal, int columns = 80)
{
    const std::size_t last_line = last_progress_line(terminal);
    ASSERT_NE(last_line, std::string::npos) << "no progress line was drawn";
    EXPECT_NE(terminal.find(erase_row, last_line), std::string::npos)
        << testing::PrintToString(terminal.substr(last_line));
    EXPECT_EQ(progress_left(terminal, columns), "");
}

// What comes after the progress lines and their erasure: the run's own messages.
std::string after_progress(const std::string& terminal)
{
    const std::size_t last_line = last_progress_line(terminal);
    if (last_line == std::string::npos) return terminal;
    std::size_t erased = terminal.find(erase_row, last_line);
    if (erased == std::string::npos) return terminal.substr(last_line);
    // The rest of the erasure: the moves to the rows below and back, and their erasures.
    for (erased += erase_row.size(); erased + 1 < terminal.size() && terminal.compare(erased, 2, "\x1b[") == 0;)
        erased = terminal.find_first_not_of("0123456789", erased + 2) + 1;
    return terminal.substr(erased);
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

// A terminal made narrower than the line it shows: one that reflows wraps
// the line into rows that end in the cursor's, one that cuts it keeps one
// row of it. On neither does anything of the line stay once the run ends.
// On the one that reflows, its erasure takes nothing above it (here a
// warning); on the one that cuts, it may take the rows above it that the
// line would have come to take.
TEST(progress, leaves_nothing_on_a_terminal_made_narrower)
{
    POSIX_ONLY("pseudo-terminals and preloaded faults");
    temporary_tree tree;
    make_tree(tree, 40);
    const std::string warning = "tallyx: TALLYX_PROGRESS=yes is neither 0 nor 1; using 1\r\n";
    for (const int columns : {30, 20, 9}) {
        run_settings settings = waiting_on_terminal(tree, 80);
        settings.resize_on_progress = columns;
        settings.environment.push_back({"TALLYX_PROGRESS", "yes"});
        const program_result result = run_tallyx({"-s", "-d", ".", "c"}, settings);
        if (result.fault_log.empty()) GTEST_SKIP() << "the fault library does not reach this build";
        EXPECT_EQ(result.status, 0);
        ASSERT_EQ(result.err.rfind(warning, 0), 0u) << testing::PrintToString(result.err);
        for (const bool reflow : {true, false}) {
            SCOPED_TRACE(std::string(reflow ? "reflowed" : "cut") + " to " + std::to_string(columns) + " columns");
            terminal_screen screen(80), above(80);
            screen.write(result.err.substr(0, result.resized_at));
            ASSERT_NE(progress_left(result.err.substr(0, result.resized_at)), "") << "no line shown before";
            screen.resize(columns, reflow);
            screen.write(result.err.substr(result.resized_at));
            above.write(warning);
            above.resize(columns, reflow);
            if (reflow)
                EXPECT_EQ(screen.text(), above.text()) << testing::PrintToString(result.err);
            else
                EXPECT_EQ(above.text().rfind(screen.text(), 0), 0u) << testing::PrintToString(result.err);
        }
    }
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
    const std::size_t erased_for_stop = result.err.find(erase_row, first_line);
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
