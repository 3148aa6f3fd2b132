// The line scanner over one input: a handle constructed on a source of blocks
// starts the scan of that input from FILE_START, and pulls its blocks one
// after another into a file scan. The source and the memory it hands out
// stay the caller's.
#pragma once

#include <cstdint>

#include "file_scan.h"
#include "line_tokens.h"
#include "scan_driver.h"

class line_scanner {
public:
    explicit line_scanner(block_source source);
    line_scanner(const line_scanner&) = delete;  // the caller's source is read through a pointer
    line_scanner& operator=(const line_scanner&) = delete;

    // Scans the rest of the input, adding each line to lines_of_kind by its
    // kind (line_kind: 1 to 9, 0 for the end code). Returns the end code, or
    // SCAN_READ_FAILED.
    int count_lines(std::int64_t (&lines_of_kind)[10]);

    long long default_rule_bytes() const { return scan_.default_rule_bytes; }

private:
    block_source source_;
    file_scan scan_;
};

// The scanner's fatal messages, printed as the last words of a run.
inline constexpr const char* scanner_read_failed = "input in flex scanner failed";
inline constexpr const char* scanner_out_of_memory = "out of dynamic memory in yy_create_buffer()";
