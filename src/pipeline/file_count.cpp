#include "file_count.h"

#include <new>

#include "scanner/line_scanner.h"

namespace {

// Page-aligned: the kernel copies into a buffer that starts on a page much
// faster than into one that starts 16 bytes past it, which is where fresh
// memory from the allocator lands.
constexpr std::size_t buffer_alignment = 4096;

long read_block(platform_file input, unsigned char* buffer, int& error)
{
    for (;;) {
        const long count = platform_read_file(input, buffer, file_block_size, error);
        if (count >= 0 || error != platform_interrupted_error()) return count;
    }
}

// Reads the first block, decides from it whether the file's type must be
// asked (a link, nothing read, a failed read, a full block: what a
// directory, a pipe or a device that took the file's place would give), and
// scans the file block by block to its end.
void scan_open_file(file_job& job, platform_file file, unsigned char* buffer)
{
    file_scan scan = make_file_scan();
    int error = 0;
    long count = read_block(file, buffer, error);
    const bool looks_regular = count > 0 && static_cast<std::size_t>(count) < file_block_size;
    if ((file.must_check_type || !looks_regular) && !platform_regular_file_size(file, scan.size)) {
        job.not_a_file = true;
        return;
    }
    for (;;) {
        if (count < 0) {
            job.fatal_message = scanner_read_failed;
            break;
        }
        feed(scan, buffer, buffer + count);
        if (read_ends_file(scan, static_cast<std::size_t>(count), file_block_size)) {
            finish(scan);
            break;
        }
        count = read_block(file, buffer, error);
    }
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
