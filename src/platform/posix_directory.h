// A held directory on POSIX systems, for the platform's own files: a
// descriptor opened for reading.
#pragma once

struct platform_directory {
    int descriptor;
};
