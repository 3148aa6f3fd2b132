// A held directory on Windows, for the platform's own files. Windows has no
// descriptor for a directory to open files relative to: a held directory is
// its full path, and its files are opened by full path.
#pragma once

#include <string>

struct platform_directory {
    std::wstring path;  // with the \\?\ prefix, ending with a separator
};
