// The line scanner over one open file. Each thread that counts files has its
// own input buffer, created on its first file and kept until the thread ends;
// a handle constructed on an open file starts the scan of that file from
// FILE_START. The file stays the caller's to close.
#pragma once

#include "line_tokens.h"
#include "platform/platform.h"
#include "scan_driver.h"

class line_scanner {
public:
    explicit line_scanner(platform_file input);
    line_scanner(const line_scanner&) = delete;  // the driver points into the handle
    line_scanner& operator=(const line_scanner&) = delete;

    // False when the thread's input buffer could not be created; the scan
    // must not be started then.
    bool ready() const { return blocks_.buffer != nullptr; }

    // The next line token, an end code (1000 or more) once the input is
    // exhausted, or SCAN_READ_FAILED. The bytes that the default rule copies
    // are counted, not printed.
    int next_token();

    long long default_rule_bytes() const { return default_rule_bytes_; }

    struct file_blocks {
        platform_file input;
        unsigned char* buffer;
    };

private:
    file_blocks blocks_;
    scan_driver driver_;
    long long default_rule_bytes_ = 0;
};

// The scanner's fatal messages, printed as the last words of a run.
inline constexpr const char* scanner_read_failed = "input in flex scanner failed";
inline constexpr const char* scanner_out_of_memory = "out of dynamic memory in yy_create_buffer()";

// Ends the process the way every scanner failure does: the message and a line
// end on standard error, exit status 2.
[[noreturn]] void scanner_fatal(const char* message);
