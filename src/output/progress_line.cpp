#include "progress_line.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

using progress_clock = std::chrono::steady_clock;

constexpr auto redraw_interval = std::chrono::milliseconds(250);
constexpr int entries_between_looks = 16;  // the clock is read once in so many entries

bool enabled = false;
bool output_on_terminal = false;
progress_clock::time_point started;
progress_clock::time_point next_draw;
int entries_since_look = 0;

// How many characters the line on the terminal holds; 0 when none is shown.
// Read by the interruption handler, which may run on any thread.
std::atomic<int> shown_length{0};

// The line was erased for a stop: it is drawn again at once when the run goes on.
std::atomic<bool> draw_at_once{false};

// What a terminal echoes of a key that interrupts or stops the run ("^C",
// "^Z", "^\\") after the line: the line leaves room for it, so that it never
// wraps into a row that CR cannot take back, and erasing covers it.
constexpr int echo_room = 2;

// 12345678 as 12,345,678.
void append_count(char*& at, const char* end, long long count)
{
    char digits[32];
    const int length = std::snprintf(digits, sizeof digits, "%lld", count);
    for (int i = 0; i < length && at < end; ++i) {
        if (i > 0 && (length - i) % 3 == 0 && digits[0] != '-' && at < end) *at++ = ',';
        if (at < end) *at++ = digits[i];
    }
}

// Bytes in decimal units, one digit after the point from kB on: 1.9 GB.
void append_bytes(char*& at, const char* end, long long bytes)
{
    static const char* const units[] = {"kB", "MB", "GB", "TB", "PB"};
    if (bytes < 1000) {
        at += std::snprintf(at, static_cast<std::size_t>(end - at), "%lld B", bytes);
        return;
    }
    double value = static_cast<double>(bytes) / 1000.0;
    int unit = 0;
    while (value >= 1000.0 && unit < 4) {
        value /= 1000.0;
        ++unit;
    }
    at += std::snprintf(at, static_cast<std::size_t>(end - at), "%.1f %s", value, units[unit]);
}

#ifdef _WIN32
// The console takes no escape sequences unless asked to: the line and an
// echo after it are blanked out, within the console's width now (more
// blanks than a row holds would wrap).
void write_erasure(int length)
{
    length += echo_room;
    const int columns = platform_terminal_columns(2);
    if (columns > 0 && length > columns) length = columns;
    char blanks[64];
    std::memset(blanks, ' ', sizeof blanks);
    platform_write_error_now("\r", 1);
    for (int left = length; left > 0; left -= static_cast<int>(sizeof blanks))
        platform_write_error_now(blanks, static_cast<std::size_t>(left < 64 ? left : 64));
    platform_write_error_now("\r", 1);
}
#else
// The line is erased row by row to their ends (EL), which takes an echo
// after it too. A terminal that reflows its text when made narrower (tmux,
// most terminal emulators) wraps a line wider than its new width into
// several rows, the cursor after its end in the last of them: erased in
// that row alone, the line left its first rows above the prompt. Where the
// terminal is now narrower than the line, the cursor therefore first goes
// up the rows the line has taken since, and each is erased. A terminal that
// cuts its rows short in place keeps the line in one row; there, what those
// rows above it held goes with the line. Never an erasure to the end of the
// screen: from its top left corner, tmux moves the screen into its history.
// Written from the interruption handler too: no formatting of the C library.
void append_move(char*& at, int rows, char direction)
{
    char digits[12];
    int count = 0;
    for (; rows > 0 && count < 12; rows /= 10) digits[count++] = static_cast<char>('0' + rows % 10);
    *at++ = '\x1b';
    *at++ = '[';
    while (count > 0) *at++ = digits[--count];
    *at++ = direction;
}

void write_erasure(int length)
{
    static const char erase_row[] = "\x1b[K";
    static const char row_down[] = "\x1b[B";
    const int columns = platform_terminal_columns(2);
    // No more rows than the longest line has characters (below 160).
    const int rows_above = columns > 0 && length > 0 ? std::min((length - 1) / columns, 159) : 0;
    char text[16 + 8 * 160];
    char* at = text;
    *at++ = '\r';
    if (rows_above > 0) append_move(at, rows_above, 'A');
    std::memcpy(at, erase_row, sizeof erase_row - 1);
    at += sizeof erase_row - 1;
    for (int row = 0; row < rows_above; ++row) {
        std::memcpy(at, row_down, sizeof row_down - 1);
        at += sizeof row_down - 1;
        std::memcpy(at, erase_row, sizeof erase_row - 1);
        at += sizeof erase_row - 1;
    }
    if (rows_above > 0) append_move(at, rows_above, 'A');
    platform_write_error_now(text, static_cast<std::size_t>(at - text));
}
#endif

void erase_on_interruption()
{
    const int length = shown_length.exchange(0);
    if (length > 0) write_erasure(length);
}

void draw(const run_totals& totals, long long bytes_read, progress_clock::time_point now)
{
    // The line goes out in one write, with the CR that starts it.
    char line[160];
    line[0] = '\r';
    char* const text = line + 1;
    char* at = text;
    const char* const end = line + sizeof line - 1;
    std::memcpy(at, "tallyx: ", 8);
    at += 8;
    append_count(at, end, totals.files);
    at += std::snprintf(at, static_cast<std::size_t>(end - at), " files, ");
    append_bytes(at, end, bytes_read);
    at += std::snprintf(at, static_cast<std::size_t>(end - at), ", ");
    append_count(at, end, totals.directories);
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(now - started).count();
    at += std::snprintf(at, static_cast<std::size_t>(end - at), " directories, %lld s", seconds);
    int length = static_cast<int>(at - text);
    // Never into the last columns, where the terminal would wrap the line or
    // an echo after it: a wrapped line is one that CR cannot take back. The
    // width is asked at each draw, so that a terminal made narrower gets
    // lines that fit it.
    const int columns = platform_terminal_columns(2);
    if (columns > 0 && length > columns - 1 - echo_room) length = std::max(0, columns - 1 - echo_room);
    if (shown_length.load() > length) erase_on_interruption();  // a shorter line leaves no tail
    // Known before it is written: an interruption from here on erases it.
    shown_length.store(length);
    platform_write_error_now(line, static_cast<std::size_t>(length) + 1);
}

void draw_if_due(const run_totals& totals, long long bytes_read)
{
    const progress_clock::time_point now = progress_clock::now();
    const bool at_once = draw_at_once.exchange(false);
    if (now < next_draw && !at_once) return;
    draw(totals, bytes_read, now);
    next_draw = now + redraw_interval;
}

}  // namespace

void start_progress(bool verbose, bool wanted, long delay_ms)
{
    if (!wanted || !platform_is_terminal(2)) return;
    output_on_terminal = platform_is_terminal(1);
    if (verbose && output_on_terminal) return;  // the tables show the progress
    started = progress_clock::now();
    next_draw = started + std::chrono::milliseconds(delay_ms);
    enabled = true;
    platform_on_interruption(erase_on_interruption);
    platform_on_stop([] {
        if (shown_length.load() > 0) draw_at_once.store(true);
        erase_on_interruption();
    });
}

void note_progress(const run_totals& totals, long long bytes_read, int entries)
{
    if (!enabled || (entries_since_look += entries) < entries_between_looks) return;
    entries_since_look = 0;
    draw_if_due(totals, bytes_read);
}

void refresh_progress(const run_totals& totals, long long bytes_read)
{
    if (enabled) draw_if_due(totals, bytes_read);
}

void erase_progress() { erase_on_interruption(); }

void progress_before_output()
{
    if (output_on_terminal && shown_length.load(std::memory_order_relaxed) > 0) erase_on_interruption();
}
