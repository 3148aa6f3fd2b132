#include "file_reader.h"

#include "ring_reader.h"

namespace {

// Files counted before the ring that average no more than this are small (see ring_reader.h).
constexpr long long small_file_size = 128 * 1024;

}  // namespace

file_reader open_file_reader(unsigned char* buffer, read_choice choice)
{
    file_reader reader;
    reader.buffer = buffer;
    reader.choice = choice;
    return reader;
}

void close_file_reader(file_reader& reader)
{
    close_ring_reader(reader.ring);
    reader.ring = nullptr;
    delete_input_buffer(reader.buffer);
    reader.buffer = nullptr;
}

void read_jobs(file_reader& reader, job_feed feed)
{
    while (!reader.ring) {
        const bool ring_due = reader.counted_before_ring >= reader.choice.files_before_ring ||
                              reader.read_before_ring >= reader.choice.bytes_before_ring;
        if (reader.choice.path == read_path::ring && ring_due) {
            const bool small_files = reader.counted_before_ring > 0 &&
                                     reader.read_before_ring <= reader.counted_before_ring * small_file_size;
            reader.ring = open_ring_reader(small_files, reader.choice.questions_in_flight);
            if (!reader.ring) reader.choice.path = read_path::blocking;  // none here: not asked again
            continue;
        }
        file_job* const job = feed.take(feed.context, 0);
        if (!job) return;
        count_job(*job, reader.buffer);
        reader.counted_before_ring += 1;
        reader.read_before_ring += job->bytes_read;  // before it is handed back: then it may be gone
        feed.counted(feed.context, *job);
    }
    if (read_jobs_on_ring(*reader.ring, reader.buffer, feed)) return;
    // The ring failed as a whole: the blocking calls from now on. Its close
    // may wait for reads the kernel still holds.
    if (feed.let_go) feed.let_go(feed.context);
    close_ring_reader(reader.ring);
    reader.ring = nullptr;
    reader.choice.path = read_path::blocking;
    read_jobs(reader, feed);
}
