#include "file_count.h"

#include <new>

#include "scanner/file_scan.h"

namespace {

// Page-aligned: the kernel copies into a buffer that starts on a page much
// faster than into one that starts 16 bytes past it, which is where fresh
// memory from the allocator lands.
constexpr std::size_t buffer_alignment = 4096;

long read_block(platform_file input, unsigned char* buffer, std::size_t size, int& error)
{
    for (;;) {
        const long count = platform_read_file(input, buffer, size, error);
        if (count >= 0 || error != platform_interrupted_error()) return count;
    }
}

// Asks what was opened before any read: anything but a regular file (a
// pipe, a device, a directory that took the listed file's place) is left
// out, and never read. Then scans the file block by block, until a read
// gives nothing or its size is reached: a short read ends nothing.
void scan_open_file(file_job& job, platform_file file, unsigned char* buffer)
{
    file_scan scan = make_file_scan();
    if (!platform_regular_file_size(file, scan.size)) {
        job.not_a_file = true;
        return;
    }
    bool ended = false;
    while (!ended) {
        int error = 0;
        const long count = read_block(file, buffer, bytes_to_read(scan, file_block_size), error);
        if (count < 0) {
            job.fatal_message = scanner_read_failed;
            take_scan_results(job, scan);
            return;
        }
        feed(scan, buffer, buffer + count);
        ended = read_ends_file(scan, static_cast<std::size_t>(count));
    }
    finish(scan);
    take_scan_results(job, scan);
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

void take_scan_results(file_job& job, const file_scan& scan)
{
    job.tally = tally_of(scan.lines);
    job.default_rule_bytes = scan.default_rule_bytes;
    job.bytes_read = scan.bytes_read;
}
