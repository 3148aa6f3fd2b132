// The handle over the process's one line scanner. Constructing a handle on an
// open file restarts the scanner on it; next_token returns one line_token per
// line, and a code of 1000 or more once the input is exhausted. The file stays
// the caller's to close.
#pragma once

#include "line_tokens.h"
#include "platform/platform.h"

class line_scanner {
public:
    explicit line_scanner(platform_file input);
    int next_token();
};

// Ends the process the way every scanner failure does: the message and a line
// end on standard error, exit status 2.
[[noreturn]] void scanner_fatal(const char* message);
