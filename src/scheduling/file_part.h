// A run of one directory's selected files, in report order: what the report
// hands the counting threads as one job, so that handing files over and
// writing them costs the report's thread once a run, not once a file. The
// worker that counts its last file lays the run out as the report writes it
// and adds up its totals; the report then writes it as it stands.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output/report_writer.h"
#include "reading/file_count.h"

struct file_part {
    const platform_directory* directory = nullptr;  // held open until the part is written
    std::vector<std::string> names;                 // the files' bare names
    std::unique_ptr<file_job[]> files;              // one for each name, in their order
    std::size_t count = 0;                          // of names and of files
    std::size_t room = 0;                           // for files, a part used again keeps its array
    bool rows = false;                              // a verbose run: each file's table row
    // The directory's names from the start directory, where the report's
    // format writes them with its files (the JSON report without -v, CSV).
    std::shared_ptr<const std::vector<std::string>> path;
    std::uint64_t slot = 0;  // its place in the job ring
    // Of its files, those not yet counted, once a worker has taken it:
    // whoever counts the last lays it out and marks it done.
    std::atomic<std::size_t> uncounted{0};
    // Where its worker stopped handing its files out, having let go of it
    // (held up for long: a failed ring's close that waits for the kernel):
    // the files from there on are for whoever waits for the part.
    std::atomic<std::size_t> left_from{not_left};
    static constexpr std::size_t not_left = ~std::size_t{0};

    // Laid out by its worker where it could be (laid); else the report
    // writes its files one by one, as it does those it counts itself.
    bool laid = false;
    laid_out_files layout;
    run_totals totals;  // of the files written: files and lines
    long long bytes_read = 0;
    // The totals of each extension of the command line its files were
    // selected by (-1: none); a part whose files have more is not laid out.
    static constexpr int most_extensions = 2;
    int extensions[most_extensions] = {-1, -1};
    run_totals by_extension[most_extensions];
    std::atomic<bool> done{false};
};
