// The exit statuses, and the one way the run ends.
#pragma once

inline constexpr int exit_success = 0;
inline constexpr int exit_usage_error = -1;      // unknown option, no extension
inline constexpr int exit_directory_error = -2;  // a directory could not be entered
inline constexpr int exit_output_error = 2;      // the report could not be written
inline constexpr int exit_left_out = 3;          // with TALLYX_KEEP_GOING: directories not entered

// Flushes standard output and ends the process. A report that could not be
// written turns a success into exit_output_error, with a message on standard error.
[[noreturn]] void end_run(int status);

// Makes every end that the program's own paths do not take say why on
// standard error: an exception that nobody catches ends the run with its
// reason and status 2, as other fatal ends do (never the abort's own status,
// which on Windows is 3, the status of directories left out); a fault that
// nothing handles is named by its code before the system ends the process.
void say_why_at_unexpected_ends();
