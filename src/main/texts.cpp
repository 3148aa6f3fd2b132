/*
 * Writes the program's fixed texts to standard output with printf. The functions share no state
 * and may be called in any order. The banner and the version text take their three numbers from
 * the same constants, so the two cannot disagree.
 */
#include "texts.h"

#include <cstdio>

#include "version.h"

void print_banner()
{
    std::printf("tallyx %d.%d.%d - counts code, comment, empty and brace lines of C, C++ and Java sources\n\n",
                tallyx_version_major, tallyx_version_minor, tallyx_version_patch);
}

// Each string here is a printf format, so a percent sign added to the help has to be doubled.
void print_usage()
{
    std::printf("Syntax: tallyx [-s] [-v] [-d dir-name] [-c] [-j] [ext [ext [ ...]]]\n\n");
    std::printf("  -s    Process files in the current directory and all subdirectories\n");
    std::printf("  -v    Produce verbose output\n");
    std::printf("  -d    Start in the specified directory\n");
    std::printf("  -c    Add common C/C++ extensions to the list\n");
    std::printf("  -j    Add common Java extensions to the list\n");
    std::printf("  -V    Print version information\n");
    std::printf("  -W    Print warranty information\n");
    std::printf("  -h    Print this help\n");
    std::printf("\n");
    std::printf("Examples:\n");
    std::printf("  tallyx cpp c h    ; Count lines in .cpp, .c and .h files\n");
    std::printf("  tallyx -c -j inc  ; Count lines in C/C++, Java and .inc files\n");
}

void print_version()
{
    std::printf("Version: %d.%d.%d\n", tallyx_version_major, tallyx_version_minor, tallyx_version_patch);
}

// These lines are formats too, each with its own line end, so the wording can be rewrapped line by
// line.
void print_warranty()
{
    std::printf("THIS PROGRAM IS DISTRIBUTED ON AN AS-IS BASIS, WITHOUT WARRANTY\n");
    std::printf("OF ANY KIND, EITHER EXPRESSED OR IMPLIED. USE THIS PROGRAM AT\n");
    std::printf("YOUR OWN RISK.\n");
}
