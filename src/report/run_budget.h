// What a run may hold at once: how many counting threads start, how many
// files may wait to be written, how many directories stay held open for
// them or listed ahead, and how far the process's descriptor table grows,
// from the threads asked for, the read path, the descriptors the process
// has left and its limit on memory. A plain function of those, so that
// each bound is seen apart from the threads that keep it.
#pragma once

#include <cstddef>

#include "reading/file_reader.h"

struct run_budget {
    int workers = 1;  // counting threads that may start; 1: the walk's thread counts alone
    std::size_t max_files_waiting = 1;
    std::size_t max_entries = 1;  // of the report, waiting to be written
    // Whether there are descriptors to hold directories at all; without, the
    // walk's position reaches each directory.
    bool hold_directories = true;
    std::size_t max_directories_held = 1;
    int max_directories_ahead = 0;  // listed ahead and kept held for the walk
    // On the ring path, the questions of what a file is that each worker's
    // ring has in flight at most: each answer holds a descriptor.
    unsigned questions_per_ring = 1;
    long long max_names_ahead = 0;  // listed ahead and not yet walked
    int descriptor_table = 0;       // descriptors the table is grown to hold, before any thread starts
};

// The budget for counting_threads on path, with descriptors left
// (platform_descriptors_left), a limit on memory in bytes (0: none) and at
// most names_ahead names listed ahead.
run_budget plan_run_budget(int counting_threads, read_path path, int descriptors, unsigned long long memory_limit,
                           long long names_ahead);
