#include "run_budget.h"

#include <algorithm>

namespace {

// How many files may wait to be written for each counting thread. They hold
// no descriptor until a worker opens them, so the window is long: a long
// file at the head of the report seldom stops the walk. A file waiting
// costs some 200 bytes.
constexpr std::size_t files_waiting_per_thread = 256;

// Where workers are few, the window is still long: once it is full, the walk
// sleeps until a quarter of it is written, and a short window woke it too
// often (two threads, 512 files: a sleep and a wake every 128 files, a third
// of the walk's own time on the tiny tree). Some 1 MiB: two workers take
// 4 MiB, and a limit on memory lets them start only from 16 MiB.
constexpr std::size_t min_files_waiting = 4096;

// What the walk keeps for itself of the descriptors: one for a listing, one
// for a file that the walk's thread counts itself, one for the start
// directory that directories are listed ahead from.
constexpr int walk_descriptors = 3;

// What a counting thread takes of memory beside the walk's, rounded up: its
// stack (256 KiB), its block (128 KiB), on the ring path its ring with the
// first blocks of its first 16 files in flight (512 KiB), those of the 48
// more it puts in flight once its reads wait on the device (384 KiB) and,
// from its first larger file, the large blocks (256 KiB), and the 256 files
// waiting for it with their parts (some 64 KiB): 1.6 MiB. Under a limit
// on memory, threads take no more than a quarter of it between them: at 64
// threads and a limit of 12 MB, the threads and their files in waiting left
// the walk too little for a tree that one thread counted within the limit.
constexpr unsigned long long memory_per_thread = 2ULL << 20;

// A name listed ahead, with its string and its place in a list.
constexpr unsigned long long memory_per_name_ahead = 64;

// Directories listed ahead that may stay held for the walk.
constexpr int max_directories_ahead = 256;

// Questions of what a file is that a ring has in flight at most: as many as
// its first slots.
constexpr int max_questions = 16;

}  // namespace

run_budget plan_run_budget(int counting_threads, read_path path, int descriptors, unsigned long long memory_limit,
                           long long names_ahead)
{
    run_budget budget;
    std::size_t threads = static_cast<std::size_t>(counting_threads < 1 ? 1 : counting_threads);
    if (memory_limit > 0)
        threads = std::max<std::size_t>(1, std::min<std::size_t>(threads, memory_limit / 4 / memory_per_thread));
    // Descriptors: the walk's own, one or two for each worker (below), and
    // the rest for held directories. Should there be fewer than the threads
    // want, fewer threads count, down to none beside the walk.
    // A held directory and the file or listing open beside it: without room
    // for both, no directory is held, and no thread counts beside the walk.
    budget.hold_directories = descriptors >= 2;
    const int left = descriptors - walk_descriptors;
    // A worker holds one file or listing open at a time, and on the ring path
    // the ring's own descriptor beside it, and one for each question of what
    // a file is that its ring has in flight: the system lends a descriptor
    // with each answer, until the worker has looked at it. At least one
    // question; more, up to 16, from a quarter of what the workers leave.
    const bool ring = path == read_path::ring;
    const int least_per_worker = ring ? 3 : 1;
    budget.workers = threads > 1 ? std::min(static_cast<int>(threads), std::max(1, left / (least_per_worker + 1))) : 1;
    if (ring && budget.workers > 1)
        budget.questions_per_ring = static_cast<unsigned>(
            std::clamp(1 + (left - budget.workers * least_per_worker) / (4 * budget.workers), 1, max_questions));
    const int per_worker = ring ? 2 + static_cast<int>(budget.questions_per_ring) : 1;
    const int for_workers = budget.workers > 1 ? budget.workers * per_worker : 0;
    budget.max_files_waiting = files_waiting_per_thread * threads;
    if (budget.workers > 1) budget.max_files_waiting = std::max(budget.max_files_waiting, min_files_waiting);
    budget.max_entries = std::max<std::size_t>(4 * budget.max_files_waiting, 4096);
    // Directories listed ahead and kept held for the walk, so that each is
    // opened once: a quarter of what the workers leave, and no more than
    // the walk soon comes to.
    budget.max_directories_ahead =
        budget.workers > 1 ? std::max(0, std::min(max_directories_ahead, (left - for_workers) / 4)) : 0;
    budget.max_directories_held = static_cast<std::size_t>(
        std::clamp(left - for_workers - budget.max_directories_ahead, 1, static_cast<int>(budget.max_files_waiting)));
    budget.descriptor_table =
        walk_descriptors + for_workers + budget.max_directories_ahead + static_cast<int>(budget.max_directories_held);
    // The names listed ahead take another quarter at most.
    budget.max_names_ahead = names_ahead;
    if (memory_limit > 0)
        budget.max_names_ahead =
            std::min<long long>(names_ahead, static_cast<long long>(memory_limit / 4 / memory_per_name_ahead));
    return budget;
}
