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
    long long size = -1;               // the size of what was opened, once asked, else -1
};

// A scan at the start of a file, in FILE_START, on the fast path at the widest width here.
file_scan make_file_scan();

// Scans the bytes [begin, end), the file's next block.
void feed(file_scan& scan, const unsigned char* begin, const unsigned char* end);

// No input remains: counts the file's last line and returns its end code.
int finish(file_scan& scan);

// Whether a read that gave count bytes, just fed, leaves nothing more to
// read: it gave nothing, or the bytes fed reach the size asked of what was
// opened. A read that comes short ends nothing by itself: file systems over
// a network or in user space give short reads in the middle of a file. A
// file that shrank since its size was asked ends at the read that gives
// nothing; one that grew is read to the size asked.
bool read_ends_file(const file_scan& scan, std::size_t count);

// How many bytes the next read asks for, in a block of block bytes: no more
// than the size asked leaves, where it was asked. A file whose size says 0
// is read once all the same, as the system's own files that have no size
// are (and a read of one that fails is a failed read).
std::size_t bytes_to_read(const file_scan& scan, std::size_t block);
