// The line scanner over one input: a handle constructed on a source of blocks
// starts the scan of that input from FILE_START. The source and the memory
// it hands out stay the caller's.
#pragma once

#include <cstdint>

#include "line_tokens.h"
#include "scan_driver.h"

class line_scanner {
public:
    explicit line_scanner(block_source source);
    line_scanner(const line_scanner&) = delete;  // the driver points into the caller's source
    line_scanner& operator=(const line_scanner&) = delete;

    // Scans the rest of the input, adding each line to lines_of_kind by its
    // kind (line_kind: 1 to 9, 0 for the end code), in one pass over the
    // entries in hand with no call a line. Returns the end code, or
    // SCAN_READ_FAILED.
    int count_lines(std::int64_t (&lines_of_kind)[10]);

    long long default_rule_bytes() const { return default_rule_bytes_; }

private:
    scan_driver driver_;
    long long default_rule_bytes_ = 0;
};

// The scanner's fatal messages, printed as the last words of a run.
inline constexpr const char* scanner_read_failed = "input in flex scanner failed";
inline constexpr const char* scanner_out_of_memory = "out of dynamic memory in yy_create_buffer()";
