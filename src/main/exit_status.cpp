#include "exit_status.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "output/progress_line.h"
#include "output/report_output.h"
#include "platform/platform.h"

void end_run(int status)
{
    int error = 0;
    const bool written = flush_out(error);
    erase_progress();
    if (!written) {
        report_output_failure(error);
        if (status == exit_success) status = exit_output_error;
    }
    std::exit(status);
}

namespace {

// Text formatted by the caller into a buffer of its own, written at once:
// the heap or the report's buffers may be what failed.
void write_error_now(const char* text, int length, std::size_t room)
{
    if (length > 0)
        platform_write_error_now(text,
                                 static_cast<std::size_t>(length) < room ? static_cast<std::size_t>(length) : room - 1);
}

[[noreturn]] void end_at_uncaught_exception()
{
    erase_progress();
    const char* reason = nullptr;
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& exception) {
            reason = exception.what();
        } catch (...) {
        }
    }
    char text[512];
    const int length = reason ? std::snprintf(text, sizeof text, "tallyx: internal error: %s\n", reason)
                              : std::snprintf(text, sizeof text, "tallyx: internal error\n");
    write_error_now(text, length, sizeof text);
    std::_Exit(2);  // other threads may still be at work: no handler of the exit runs
}

void say_crash(unsigned long code)
{
    erase_progress();
    char text[96];
    write_error_now(text, std::snprintf(text, sizeof text, "tallyx: internal error: system exception 0x%08lX\n", code),
                    sizeof text);
}

}  // namespace

void say_why_at_unexpected_ends()
{
    std::set_terminate(end_at_uncaught_exception);
    platform_on_crash(say_crash);
}
