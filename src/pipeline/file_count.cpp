#include "file_count.h"

#include <new>

#include "scanner/line_scanner.h"
#include "scanner/scan_memory.h"

namespace {

// Page-aligned: the kernel copies into a buffer that starts on a page much
// faster than into one that starts 16 bytes past it, which is where fresh
// memory from the allocator lands.
constexpr std::size_t buffer_alignment = 4096;

// An open file as a source of blocks, its first block already read.
struct file_blocks {
    platform_file input;
    unsigned char* buffer;
    long first = 0;       // bytes of the first block, not yet handed out, or 0
    long long size = -1;  // the file's size when it was asked for, or -1 when not asked
    long long bytes_read = 0;
    bool at_end = false;  // no read is left to do
};

long read_block(platform_file input, unsigned char* buffer, int& error)
{
    for (;;) {
        const long count = platform_read_file(input, buffer, file_block_size, error);
        if (count >= 0 || error != platform_interrupted_error()) return count;
    }
}

// Whether a read of count bytes into a block of the file leaves no more to
// read. A short read ends a file whose size was not asked for (it was no link
// and the first read looked as a regular file's does), or one that brings
// the bytes read to the size it had; a file that has grown or shrunk since is
// read until a read returns nothing.
bool ends_file(const file_blocks& blocks, long count)
{
    return static_cast<std::size_t>(count) < file_block_size && (blocks.size < 0 || blocks.bytes_read == blocks.size);
}

block_status next_file_block(void* context, const unsigned char*& begin, const unsigned char*& end)
{
    file_blocks& blocks = *static_cast<file_blocks*>(context);
    long count = blocks.first;
    blocks.first = 0;
    if (count == 0) {
        if (blocks.at_end) return block_status::end;
        int error = 0;
        count = read_block(blocks.input, blocks.buffer, error);
        if (count < 0) return block_status::failed;
        if (count == 0) return block_status::end;
        blocks.bytes_read += count;
        blocks.at_end = ends_file(blocks, count);
    }
    begin = blocks.buffer;
    end = blocks.buffer + count;
    return block_status::block;
}

void scan_into(file_job& job, block_source source)
{
    line_scanner scanner(source);
    line_kind_counts lines;
    if (scanner.count_lines(lines.of_kind) == SCAN_READ_FAILED) job.fatal_message = scanner_read_failed;
    job.tally = tally_of(lines);
    job.default_rule_bytes = scanner.default_rule_bytes();
}

// Reads the first block, decides from it whether the file's type must be
// asked (a link, nothing read, a failed read, a full block: what a
// directory, a pipe or a device that took the file's place would give), and
// scans the file.
void scan_open_file(file_job& job, platform_file file, unsigned char* buffer)
{
    file_blocks blocks{file, buffer};
    int error = 0;
    const long first = read_block(file, buffer, error);
    const bool looks_regular = first > 0 && static_cast<std::size_t>(first) < file_block_size;
    if ((file.must_check_type || !looks_regular) && !platform_regular_file_size(file, blocks.size)) {
        job.not_a_file = true;
        return;
    }
    if (first < 0) {
        job.fatal_message = scanner_read_failed;
        return;
    }
    blocks.first = first;
    blocks.bytes_read = first;
    blocks.at_end = first == 0 || ends_file(blocks, first);
    scan_into(job, {next_file_block, &blocks});
    job.bytes_read = blocks.bytes_read;
}

void count_lines(file_job& job, unsigned char* buffer)
{
    clear_job_results(job);
    platform_file file;
    if (!platform_open_file(job.directory, job.name, file, job.open_error)) {
        if (platform_not_a_file(job.open_error)) {
            job.open_error = 0;
            job.not_a_file = true;
        }
        return;
    }
    if (!buffer)
        job.fatal_message = scanner_out_of_memory;
    else
        scan_open_file(job, file, buffer);
    platform_close_file(file);
}

}  // namespace

unsigned char* new_input_buffer()
{
    return static_cast<unsigned char*>(
        ::operator new (file_block_size, std::align_val_t{buffer_alignment}, std::nothrow));
}

void delete_input_buffer(unsigned char* buffer)
{
    if (buffer) ::operator delete (buffer, std::align_val_t{buffer_alignment});
}

void clear_job_results(file_job& job)
{
    job.tally = line_tally{};
    job.default_rule_bytes = 0;
    job.bytes_read = 0;
    job.fatal_message = nullptr;
    job.open_error = 0;
    job.not_a_file = false;
}

void count_job(file_job& job, unsigned char* buffer)
{
    try {
        count_lines(job, buffer);
    } catch (const std::bad_alloc&) {  // a name converted for the system, on some systems
        job.fatal_message = scanner_out_of_memory;
    }
}

void count_whole_file(file_job& job, const unsigned char* bytes, std::size_t size)
{
    clear_job_results(job);
    memory_blocks blocks = make_memory_blocks(std::string_view(reinterpret_cast<const char*>(bytes), size));
    scan_into(job, memory_source(blocks));
    job.bytes_read = static_cast<long long>(size);
}
