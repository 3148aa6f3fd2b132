// The scan of one file as a record that its blocks are pushed into, in
// order, as they come: whoever reads the file (one blocking read after
// another, or a ring that completes reads of many files out of order) feeds
// each block and finishes the scan at the file's end. The scan state carries
// every open match from one block to the next, so a block may end anywhere.
#pragma once

#include <cstddef>

#include "line_tally.h"
#include "scan_engine.h"

struct file_scan {
    scan_state scan;
    fast_scanner fast = nullptr;
    line_kind_counts lines;
    long long default_rule_bytes = 0;  // LF bytes that the default rule copies
    long long bytes_read = 0;          // fed so far
    long long size = -1;               // the file's size when it was asked for, else -1
};

// A scan at the start of a file, in FILE_START, on the fast path at the widest width here.
file_scan make_file_scan();

// Scans the bytes [begin, end), the file's next block.
void feed(file_scan& scan, const unsigned char* begin, const unsigned char* end);

// No input remains: counts the file's last line and returns its end code.
int finish(file_scan& scan);

// Whether a read that gave count bytes of the asked ones, just fed, leaves
// nothing more to read: it gave nothing, or it came short and the size was
// not asked (the file looked as a regular file does) or the bytes fed reach
// it. A file that grew or shrank since its size was asked is read until a
// read gives nothing.
bool read_ends_file(const file_scan& scan, std::size_t count, std::size_t asked);
