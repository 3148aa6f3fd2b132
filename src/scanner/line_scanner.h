// The line scanner over one open file. Each thread that counts files owns an
// input buffer for its scans; a handle constructed on an open file and a
// buffer starts the scan of that file from FILE_START. The file and the
// buffer stay the caller's.
#pragma once

#include <cstdint>

#include "line_tokens.h"
#include "platform/platform.h"
#include "scan_driver.h"

class line_scanner {
public:
    line_scanner(platform_file input, unsigned char* buffer);
    line_scanner(const line_scanner&) = delete;  // the driver points into the handle
    line_scanner& operator=(const line_scanner&) = delete;

    // The next line token, an end code (1000 or more) once the input is
    // exhausted, or SCAN_READ_FAILED. The bytes that the default rule copies
    // are counted, not printed. Inline: it runs once a line.
    int next_token()
    {
        for (;;) {
            const int entry = next_scan_entry(driver_);
            if (entry != SCAN_DEFAULT_RULE) return entry;
            ++default_rule_bytes_;
        }
    }

    // Scans the rest of the input as next_token would, adding each line to
    // lines_of_kind by its kind (line_kind: 1 to 9, 0 for the end code), in
    // one pass over the entries in hand with no call a line. Returns the end
    // code, or SCAN_READ_FAILED.
    int count_lines(std::int64_t (&lines_of_kind)[10]);

    long long default_rule_bytes() const { return default_rule_bytes_; }
    long long bytes_read() const { return blocks_.bytes_read; }

    struct file_blocks {
        platform_file input;
        unsigned char* buffer;
        long long size = -1;  // the file's size when the scan began, or -1 when unknown
        long long bytes_read = 0;
        bool at_end = false;  // a short read brought the count to the size: no read is left to do
    };

private:
    file_blocks blocks_;
    scan_driver driver_;
    long long default_rule_bytes_ = 0;
};

// An input buffer for line_scanner, or nullptr when there is no memory for one.
unsigned char* new_input_buffer();
void delete_input_buffer(unsigned char* buffer);

// The scanner's fatal messages, printed as the last words of a run.
inline constexpr const char* scanner_read_failed = "input in flex scanner failed";
inline constexpr const char* scanner_out_of_memory = "out of dynamic memory in yy_create_buffer()";
