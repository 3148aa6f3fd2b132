// Where a reader of files takes its jobs and hands them back counted: the
// pool's side of both read paths (file_reader.h, ring_reader.h), which
// neither path's header needs the other's for.
#pragma once

struct file_job;

// A reader that holds jobs in flight says how many: the feed may then keep
// the waiting jobs for other readers.
struct job_feed {
    file_job* (*take)(void* context, unsigned held);  // the next job, or nullptr when none is for it now
    void (*counted)(void* context, file_job& job);    // the job is counted: done may be set
    void* context;
    // The reader is about to wait for what may take long, holding no job:
    // the feed lets others count the jobs it would hand out next. May be null.
    void (*let_go)(void* context) = nullptr;
};
