/*
 * Puts the program's fixed wording on its two outputs: print_out carries the banner, help,
 * version, warranty and command line messages, and print_error the warnings about environment
 * settings. No function here keeps state, checks a setting or ends the run; the caller has already
 * decided. A fallback is either spelled out in the warning's text, which must then change together
 * with the default it names, or passed in as a number.
 */
#include "texts.h"

#include <cstdio>
#include <string>

#include "output/report_output.h"
#include "version.h"

void print_banner()
{
    print_out("tallyx %d.%d.%d - counts code, comment, empty and brace lines of C, C++ and Java sources\n\n",
              tallyx_version_major, tallyx_version_minor, tallyx_version_patch);
}

void print_usage()
{
    // These texts are themselves printf-style formats, so a percent sign added to one must be
    // doubled.
    print_out("Syntax: tallyx [-s] [-v] [-d dir-name] [-c] [-j] [ext [ext [ ...]]]\n\n");
    print_out("  -s    Process files in the current directory and all subdirectories\n");
    print_out("  -v    Produce verbose output\n");
    print_out("  -d    Start in the specified directory\n");
    print_out("  -c    Add common C/C++ extensions to the list\n");
    print_out("  -j    Add common Java extensions to the list\n");
    print_out("  -V    Print version information\n");
    print_out("  -W    Print warranty information\n");
    print_out("  -h    Print this help\n");
    print_out("\n");
    print_out("Examples:\n");
    print_out("  tallyx cpp c h    ; Count lines in .cpp, .c and .h files\n");
    print_out("  tallyx -c -j inc  ; Count lines in C/C++, Java and .inc files\n");
}

void print_version()
{
    print_out("Version: %d.%d.%d\n", tallyx_version_major, tallyx_version_minor, tallyx_version_patch);
}

void print_warranty()
{
    print_out("THIS PROGRAM IS DISTRIBUTED ON AN AS-IS BASIS, WITHOUT WARRANTY\n");
    print_out("OF ANY KIND, EITHER EXPRESSED OR IMPLIED. USE THIS PROGRAM AT\n");
    print_out("YOUR OWN RISK.\n");
}

// Ends with an empty line, which sets the message apart from the usage that follows it.
void print_unknown_option(const char* option) { print_out("Unknown option: %s\n\n", option); }

void print_empty_extension_list()
{
    print_out("The extension list is empty. At least one extension must be specified.\n\n");
}

void warn_unknown_read_path(const char* setting)
{
    // Declared outside the call so that it outlives the printing, whatever the string from
    // shown_error_name refers to; the other warnings do the same.
    std::string scratch;
    print_error("tallyx: TALLYX_IO=%s is neither read nor ring; using ring\n",
                shown_error_name(setting, scratch).c_str());
}

void warn_unknown_report_format(const char* setting)
{
    std::string scratch;
    print_error("tallyx: TALLYX_FORMAT=%s is none of text, json and csv; using text\n",
                shown_error_name(setting, scratch).c_str());
}

// The fallback is an argument because it is not fixed here: a setting of 0 with 8 threads gives
// "TALLYX_THREADS=0 is not a positive number; using 8 threads".
void warn_bad_thread_count(const char* setting, int threads)
{
    std::string scratch;
    print_error("tallyx: TALLYX_THREADS=%s is not a positive number; using %d threads\n",
                shown_error_name(setting, scratch).c_str(), threads);
}

void warn_bad_ring_after(const char* setting, long long files)
{
    std::string scratch;
    print_error("tallyx: TALLYX_RING_AFTER=%s is not a number of files; using %lld\n",
                shown_error_name(setting, scratch).c_str(), files);
}

void warn_bad_progress(const char* setting)
{
    std::string scratch;
    print_error("tallyx: TALLYX_PROGRESS=%s is neither 0 nor 1; using 1\n", shown_error_name(setting, scratch).c_str());
}

void warn_bad_progress_delay(const char* setting, long milliseconds)
{
    std::string scratch;
    // The conversion must match the parameter's type: %ld for this long, %lld for the long long of
    // warn_bad_ring_after.
    print_error("tallyx: TALLYX_PROGRESS_DELAY_MS=%s is not a number of milliseconds; using %ld\n",
                shown_error_name(setting, scratch).c_str(), milliseconds);
}

void warn_unknown_ignore_rules(const char* setting)
{
    std::string scratch;
    print_error("tallyx: TALLYX_IGNORE=%s is neither git nor none; using none\n",
                shown_error_name(setting, scratch).c_str());
}

// Falls back to 0, unlike warn_bad_progress, which falls back to 1.
void warn_bad_keep_going(const char* setting)
{
    std::string scratch;
    print_error("tallyx: TALLYX_KEEP_GOING=%s is neither 0 nor 1; using 0\n",
                shown_error_name(setting, scratch).c_str());
}
