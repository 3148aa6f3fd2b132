// The scan of one file as a record that its blocks are pushed into, in
// order, as they come: whoever reads the file (one blocking read after
// another, or a ring that completes reads of many files out of order) feeds
// each block and finishes the scan at the file's end. The scan state carries
// every open match from one block to the next, so a block may end anywhere.
// The program's files and the in-memory scans of the tests, the fuzz target
// and the benchmark (scan_memory.h) all go through it.
#pragma once

#include <cstddef>

#include "line_tally.h"
#include "scan_engine.h"

// Whoever needs every entry in order (the in-memory scans that compare token
// streams): take is called with the entries of each batch as feed finds them,
// then with each token that finish gives, its end code last. Only a scanner
// that enters every line (the token form, or the plain path) hands it them
// all: the counting form's lines go to the counts alone.
struct scan_entries {
    void (*take)(void* context, const int* entries, int count) = nullptr;
    void* context = nullptr;
};

struct file_scan {
    scan_state scan;
    fast_scanner fast = nullptr;  // the counting form, unless a caller of its own sets another
    scan_entries entries;         // none, unless a caller of its own sets them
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

// The scanner's fatal messages, printed as the last words of a run.
inline constexpr const char* scanner_read_failed = "input in flex scanner failed";
inline constexpr const char* scanner_out_of_memory = "out of dynamic memory in yy_create_buffer()";
