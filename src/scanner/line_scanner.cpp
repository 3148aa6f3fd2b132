#include "line_scanner.h"

#include <new>

namespace {

// Large blocks keep the read calls few; no match ever needs more than one
// block held, since the automaton carries every open match in its state.
constexpr std::size_t input_block_size = 128 * 1024;

// Page-aligned: the kernel copies into a buffer that starts on a page much
// faster than into one that starts 16 bytes past it, which is where fresh
// memory from the allocator lands (on a 15-core EPYC, reading 256 MiB took
// 0.028 s into an aligned buffer and 0.127 s into one 16 bytes off).
constexpr std::size_t buffer_alignment = 4096;

// Reads the next block. A read that comes short and brings the bytes read to
// the size the file had when the scan began has reached the end: the read
// that would return nothing is left out. A file that has grown or shrunk
// since then does not meet that test and is read until a read returns nothing.
block_status next_file_block(void* context, const unsigned char*& begin, const unsigned char*& end)
{
    line_scanner::file_blocks& blocks = *static_cast<line_scanner::file_blocks*>(context);
    if (blocks.at_end) return block_status::end;
    for (;;) {
        int error = 0;
        const long count = platform_read_file(blocks.input, blocks.buffer, input_block_size, error);
        if (count > 0) {
            blocks.bytes_read += count;
            blocks.at_end = static_cast<std::size_t>(count) < input_block_size && blocks.bytes_read == blocks.size;
            begin = blocks.buffer;
            end = blocks.buffer + count;
            return block_status::block;
        }
        if (count == 0) return block_status::end;
        if (error != platform_interrupted_error()) return block_status::failed;
    }
}

}  // namespace

unsigned char* new_input_buffer()
{
    return static_cast<unsigned char*>(
        ::operator new (input_block_size, std::align_val_t{buffer_alignment}, std::nothrow));
}

void delete_input_buffer(unsigned char* buffer)
{
    if (buffer) ::operator delete (buffer, std::align_val_t{buffer_alignment});
}

line_scanner::line_scanner(platform_file input, unsigned char* buffer)
    : blocks_{input, buffer}, driver_(make_scan_driver({next_file_block, &blocks_}))
{
    if (!platform_regular_file_size(input, blocks_.size)) blocks_.size = -1;
}

int line_scanner::count_lines(std::int64_t (&lines_of_kind)[10])
{
    for (;;) {
        // The entries in hand are line tokens (1 to 9) and the default rule's bytes.
        const int* const entries = driver_.found.entries;
        for (int i = driver_.next_found; i < driver_.found.count; ++i) {
            const int entry = entries[i];
            if (entry == SCAN_DEFAULT_RULE)
                ++default_rule_bytes_;
            else if (static_cast<unsigned>(entry) < 10)
                ++lines_of_kind[entry];
        }
        driver_.next_found = driver_.found.count;
        const int entry = next_scan_entry_after_batch(driver_);
        if (entry == SCAN_READ_FAILED) return entry;
        if (entry == SCAN_DEFAULT_RULE) {
            ++default_rule_bytes_;
            continue;
        }
        const unsigned kind = static_cast<unsigned>(line_kind(entry));
        if (kind < 10) ++lines_of_kind[kind];
        if (is_end_token(entry)) return entry;
    }
}
