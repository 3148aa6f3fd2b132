/*
 * Counts a feed's jobs on the ring if the reader has one, else one by one with blocking calls.
 */
#include "file_reader.h"

#include "ring_reader.h"

file_reader open_file_reader(unsigned char* buffer, read_path path)
{
    file_reader reader;
    reader.buffer = buffer;
    reader.ring = path == read_path::ring ? open_ring_reader() : nullptr;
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
    if (reader.ring) {
        read_jobs_on_ring(*reader.ring, reader.buffer, feed);
        return;
    }
    while (file_job* job = feed.take(feed.context)) {
        count_job(*job, reader.buffer);
        // Comes last: once done is set, the report may write the entry and drop it, job included.
        feed.counted(feed.context, *job);
    }
}
