// Standard output, for everything the program writes there. It is held in a
// buffer of 64 KiB (up to each line end on a terminal) and written with
// platform_write_stream, which waits for a slow reader of any kind of stream.
// Every write is checked: the first one that fails ends the run at once with
// the reason, so that the output is always a prefix of the report and nothing
// follows a hole. A write completed in several pieces is no failure.
#pragma once

#include <cstddef>
#include <string>

// Formatted printing of a fixed text; outside text is only ever an argument.
[[gnu::format(printf, 1, 2)]] void print_out(const char* format, ...);

// From now on, on the calling thread, what print_out, put_out_byte,
// put_default_rule_bytes and put_out_text would write goes at the end of
// into instead, until this is called with nullptr: a piece of the report
// laid out on a counting thread, to be written later as it stands.
void capture_output(std::string* into);

// One byte, as the scanner's default rule copies it.
void put_out_byte(char byte);

// The line ends that the default rule copied from a file, in its place in the report.
void put_default_rule_bytes(long long count);

// Bytes laid out already (a table row that print_out's format describes),
// written as they are.
void put_out_text(const char* text, std::size_t size);

// A name (of a file or a directory, or a label made of them) as it is to be
// shown: as it is, unless standard output is a terminal and the name holds
// control characters (C0, DEL, or C1 in UTF-8), each of which then shows as
// '?', as ls shows them, so that a name cannot drive the terminal. Files and
// pipes get the bytes as they are. The result lives in scratch or in name.
const std::string& shown_name(const std::string& name, std::string& scratch);

// The same for a name that goes to standard error, as standard error is a
// terminal or not.
const std::string& shown_error_name(const std::string& name, std::string& scratch);

// Formatted printing of a fixed text on standard error, the one way there
// for the run's lines: the status line is erased first, and a slow reader
// waited for. Outside text is
// only ever an argument, shown as shown_error_name shows it.
[[gnu::format(printf, 1, 2)]] void print_error(const char* format, ...);

// Writes what standard output still holds; false, with the error number
// (0 when the C library kept none), when that fails.
bool flush_out(int& error);

// Says on standard error that standard output could not be written, and why.
void report_output_failure(int error);

// Ends the run with a fatal message as its last words: what standard output
// holds is written first (a failed write ends it as below), then the message
// on standard error, status 2.
[[noreturn]] void end_with_message(const char* message);

// What end_with_message writes to standard output before it ends, given the
// message: the JSON report closes its document with it.
void set_last_words(void (*write)(const char* message, void* context), void* context);

// Ends the run after a failed write: "tallyx: cannot write standard output:
// <reason>" on standard error, status 2, and nothing more on standard output.
[[noreturn]] void end_at_output_failure(int error);
