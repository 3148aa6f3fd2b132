#include "file_count.h"

#include <new>

#include "scanner/line_scanner.h"

namespace {

void count_lines(file_job& job, unsigned char* buffer)
{
    job.tally = line_tally{};
    job.default_rule_bytes = 0;
    job.bytes_read = 0;
    job.fatal_message = nullptr;
    job.open_error = 0;
    platform_file file;
    if (!platform_open_file(job.directory, job.name, file, job.open_error)) return;
    if (!buffer) {
        job.fatal_message = scanner_out_of_memory;
    } else {
        line_scanner scanner(file, buffer);
        line_kind_counts lines;
        if (scanner.count_lines(lines.of_kind) == SCAN_READ_FAILED) job.fatal_message = scanner_read_failed;
        job.tally = tally_of(lines);
        job.default_rule_bytes = scanner.default_rule_bytes();
        job.bytes_read = scanner.bytes_read();
    }
    platform_close_file(file);
}

}  // namespace

void count_job(file_job& job, unsigned char* buffer)
{
    try {
        count_lines(job, buffer);
    } catch (const std::bad_alloc&) {  // a name converted for the system, on some systems
        job.fatal_message = scanner_out_of_memory;
    }
}
