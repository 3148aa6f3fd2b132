// A status line on standard error for long runs: files counted so far, bytes
// read, directories entered, time gone by. It appears only when standard
// error is a terminal, once the run has gone on for a second, and is redrawn
// in place a few times a second by the thread that writes the report. It is
// erased before anything is written to standard output while that is a
// terminal too, before the run's own messages on standard error, and at
// every end of the run, an interruption (SIGINT, SIGTERM, SIGHUP, SIGQUIT)
// included; it is cut to the terminal's width, so that it never wraps. A verbose
// run whose tables go to a terminal shows its progress in the tables and gets
// no line. TALLYX_PROGRESS=0 turns it off; TALLYX_PROGRESS_DELAY_MS sets how
// long a run goes on before it appears (1000 by default).
#pragma once

#include "scanner/line_tally.h"

// Decides, once, whether this run shows the line: where it is wanted
// (TALLYX_PROGRESS), standard error is a terminal, and the tables of a
// verbose run do not go to one; it first shows after delay_ms.
void start_progress(bool verbose, bool wanted, long delay_ms);

// After entries are written (a part of a directory counts as its files):
// redraws the line when it is due. Costs a
// counter and, every few files, a look at the clock.
void note_progress(const run_totals& totals, long long bytes_read, int entries = 1);

// While the report waits for a file: redraws the line when it is due.
void refresh_progress(const run_totals& totals, long long bytes_read);

// Takes the line off the terminal, if it is there.
void erase_progress();

// Before writing to standard output: erases the line when both streams
// share the terminal.
void progress_before_output();
