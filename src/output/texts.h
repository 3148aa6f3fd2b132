// The fixed texts: banner, usage, version, warranty, and the messages of
// the command line and of the environment's settings.
#pragma once

void print_banner();
void print_usage();
void print_version();
void print_warranty();

// The texts that end a run at its command line, before the usage.
void print_unknown_option(const char* option);
void print_empty_extension_list();

// A setting in the environment that is not understood, on standard error,
// with what the run uses instead.
void warn_unknown_read_path(const char* setting);
void warn_unknown_report_format(const char* setting);
void warn_bad_thread_count(const char* setting, int threads);
void warn_bad_ring_after(const char* setting, long long files);
void warn_bad_progress(const char* setting);
void warn_bad_progress_delay(const char* setting, long milliseconds);
void warn_unknown_ignore_rules(const char* setting);
void warn_bad_keep_going(const char* setting);
