#include "exit_status.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void end_run(int status)
{
    errno = 0;
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!written) {
        const int error = errno;
        if (error)
            std::fprintf(stderr, "tallyx: cannot write standard output: %s\n", std::strerror(error));
        else
            std::fprintf(stderr, "tallyx: cannot write standard output\n");
        if (status == exit_success) status = exit_output_error;
    }
    std::exit(status);
}
