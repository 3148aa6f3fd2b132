/*
 * Writes to standard output through C stdio and checks each write: a failed print or byte ends the
 * process with status 2, while a failed flush hands its errno back to the caller.
 */
#include "report_output.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

void print_out(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    // Cleared first, so that an errno left by an earlier call is not reported as this write's
    // reason.
    errno = 0;
    const int written = std::vfprintf(stdout, format, arguments);
    const int error = errno;
    va_end(arguments);
    // The stream's error flag stays set, so an earlier failure ends the run here too, possibly
    // with error 0.
    if (written < 0 || std::ferror(stdout)) end_at_output_failure(error);
}

void put_out_byte(char byte)
{
    errno = 0;
    if (std::putchar(static_cast<unsigned char>(byte)) == EOF || std::ferror(stdout)) end_at_output_failure(errno);
}

bool flush_out(int& error)
{
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    // Set only on failure; 0 means no reason is known.
    error = errno;
    return false;
}

void report_output_failure(int error)
{
    if (error != 0)
        std::fprintf(stderr, "tallyx: cannot write standard output: %s\n", std::strerror(error));
    else  // the C library kept no reason
        std::fprintf(stderr, "tallyx: cannot write standard output\n");
}

void end_at_output_failure(int error)
{
    report_output_failure(error);
    std::fflush(stderr);
    platform_restore_output();
    std::_Exit(2);  // no flush: whatever standard output still holds would come after the hole
}
