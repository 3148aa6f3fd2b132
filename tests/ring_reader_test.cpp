// The ring reader on a fake ring (fake_file_ring.h): whatever order its
// outcomes come in, in whatever pieces, and however the ring fails, every
// job is counted exactly once and exactly as the blocking calls count it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fake_file_ring.h"
#include "file_parts.h"
#include "platform/platform.h"
#include "reading/file_reader.h"
#include "scheduling/counting_pool.h"
#include "source_text.h"

namespace {

// A directory of files either side of every block size, small files, and
// names that the ring cannot read: a link, a missing file, a directory, a
// named pipe that a writer holds with lines in it.
class ring_tree {
public:
    ring_tree()
    {
        char pattern[] = "/tmp/tallyx-ring-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        root_ = pattern;
        unsigned seed = 0;
        for (int round = 0; round < 2; ++round)
            for (std::size_t size :
                 {8191, 8192, 8193, 32767, 32768, 32769, 131071, 131072, 131073, 163839, 163840, 163841, 1 << 20, 0}) {
                add("edge" + std::to_string(names.size()) + ".c", size, ++seed);
                sizes.push_back(size);
            }
        for (int i = 0; i < 80; ++i)
            add("small" + std::to_string(i) + ".h", 1 + 211 * static_cast<std::size_t>(i), ++seed);
        if (symlink("small1.h", (root_ + "/link.c").c_str()) == 0) names.push_back("link.c");
        names.push_back("missing.c");
        if (mkdir((root_ + "/directory.c").c_str(), 0755) == 0) names.push_back("directory.c");
        if (mkfifo((root_ + "/pipe.c").c_str(), 0644) == 0) {
            pipe_writer_ = open((root_ + "/pipe.c").c_str(), O_RDWR | O_NONBLOCK);
            if (pipe_writer_ < 0 || write(pipe_writer_, "int a;\nint b;\n", 14) != 14) std::abort();
            names.push_back("pipe.c");
        }
        char before[4096];
        if (!getcwd(before, sizeof before) || chdir(root_.c_str()) != 0) std::abort();
        int error = 0;
        directory = platform_hold_directory(error);
        if (chdir(before) != 0 || !directory) std::abort();
    }
    ~ring_tree()
    {
        platform_close_directory(directory);
        if (pipe_writer_ >= 0) close(pipe_writer_);
        std::filesystem::remove_all(root_);
    }
    ring_tree(const ring_tree&) = delete;
    ring_tree& operator=(const ring_tree&) = delete;

    std::vector<std::string> names;
    std::vector<std::size_t> sizes;       // of the files of every size edge
    std::vector<std::size_t> file_sizes;  // of every file
    platform_directory* directory = nullptr;

private:
    void add(const std::string& name, std::size_t size, unsigned seed)
    {
        std::ofstream(root_ + "/" + name, std::ios::binary) << source_text_of_size(size, seed);
        names.push_back(name);
        file_sizes.push_back(size);
    }
    std::string root_;
    int pipe_writer_ = -1;
};

// The jobs of a run, handed out in order; each counted one is marked.
struct job_list {
    std::vector<std::unique_ptr<file_job>> jobs;
    std::size_t next = 0;
    std::vector<int> times_counted;
    std::map<const file_job*, std::size_t> index;  // of each job in jobs
};

file_job* take_next(void* context, unsigned)
{
    job_list& list = *static_cast<job_list*>(context);
    return list.next < list.jobs.size() ? list.jobs[list.next++].get() : nullptr;
}

void mark_counted(void* context, file_job& job)
{
    job_list& list = *static_cast<job_list*>(context);
    list.times_counted[list.index.at(&job)] += 1;
}

job_list make_jobs(const ring_tree& tree, int copies)
{
    job_list list;
    for (int copy = 0; copy < copies; ++copy)
        for (const std::string& name : tree.names) {
            auto job = std::make_unique<file_job>();
            job->directory = tree.directory;
            job->name = name.c_str();
            list.index[job.get()] = list.jobs.size();
            list.jobs.push_back(std::move(job));
        }
    list.times_counted.assign(list.jobs.size(), 0);
    return list;
}

// Counts the jobs through a file reader on the path, from its first file.
void count_all(job_list& list, read_path path)
{
    file_reader reader = open_file_reader(new_input_buffer(), {path, 0});
    read_jobs(reader, {take_next, mark_counted, &list});
    close_file_reader(reader);
}

std::string results(const file_job& job)
{
    const line_tally& t = job.tally;
    return std::to_string(t.total) + " " + std::to_string(t.code) + " " + std::to_string(t.commented) + " " +
           std::to_string(t.cpp_comment) + " " + std::to_string(t.c_comment) + " " + std::to_string(t.empty) + " " +
           std::to_string(t.brace) + " rule " + std::to_string(job.default_rule_bytes) + " read " +
           std::to_string(job.bytes_read) + " open " + std::to_string(job.open_error) + " not a file " +
           std::to_string(job.not_a_file) + " fatal " + (job.fatal_message ? job.fatal_message : "none");
}

struct ring_case {
    const char* name;
    fake_ring_script script;
    bool ring_fails;  // the ring is given up, once
};

fake_ring_script with(void (*change)(fake_ring_script&))
{
    fake_ring_script script;
    change(script);
    return script;
}

const ring_case ring_cases[] = {
    {"out_of_order", {}, false},
    {"short_further_reads", with([](fake_ring_script& s) { s.further_cap = 1000; }), false},
    {"page_sized_further_reads", with([](fake_ring_script& s) { s.further_cap = 4096; }), false},
    // A short read, the first one too, ends no file.
    {"reads_cut_to_half", with([](fake_ring_script& s) { s.halve_reads = true; }), false},
    // A kernel that cannot lend a slot to ask what it holds: the blocking calls count those files.
    {"no_answer_of_what_a_file_is", with([](fake_ring_script& s) { s.answer_unknown = true; }), false},
    {"further_read_again", with([](fake_ring_script& s) { s.further_error = EAGAIN, s.further_error_every = 3; }),
     false},
    {"further_read_interrupted", with([](fake_ring_script& s) { s.further_error = EINTR, s.further_error_every = 2; }),
     false},
    {"further_read_cancelled",
     with([](fake_ring_script& s) { s.further_error = ECANCELED, s.further_error_every = 4; }), false},
    {"further_read_failed", with([](fake_ring_script& s) { s.further_error = EIO, s.further_error_every = 5; }), false},
    {"every_further_read_again", with([](fake_ring_script& s) { s.further_error = EAGAIN, s.further_error_every = 1; }),
     false},
    {"first_read_failed", with([](fake_ring_script& s) { s.first_read_error = EIO, s.first_read_error_every = 7; }),
     false},
    // First reads that would wait: the files are read again once asked, and more are put in flight, in
    // slots of smaller first blocks.
    {"first_reads_would_wait",
     with([](fake_ring_script& s) { s.first_read_error = EAGAIN, s.first_read_error_every = 2; }), false},
    {"first_reads_would_wait_and_reads_cut_to_half",
     with([](fake_ring_script& s) { s.first_read_error = EAGAIN, s.first_read_error_every = 3, s.halve_reads = true; }),
     false},
    {"first_reads_would_wait_and_further_reads_short",
     with([](fake_ring_script& s) { s.first_read_error = EAGAIN, s.first_read_error_every = 1, s.further_cap = 1000; }),
     false},
    {"first_reads_would_wait_and_refused_late", with([](fake_ring_script& s) {
         s.first_read_error = EAGAIN, s.first_read_error_every = 1, s.failing_queue = 300;
     }),
     true},
    {"refused_at_once", with([](fake_ring_script& s) { s.failing_queue = 1; }), true},
    {"refused_mid_file", with([](fake_ring_script& s) { s.failing_queue = 40; }), true},
    {"refused_late", with([](fake_ring_script& s) { s.failing_queue = 150; }), true},
    {"first_wait_fails", with([](fake_ring_script& s) { s.failing_wait = 1; }), true},
    {"a_wait_fails_mid_file", with([](fake_ring_script& s) { s.failing_wait = 12; }), true},
    {"stray_outcome", with([](fake_ring_script& s) { s.stray_outcome = 6; }), true},
    {"duplicate_outcome", with([](fake_ring_script& s) { s.duplicate_outcome = 6; }), true},
    {"foreign_outcome", with([](fake_ring_script& s) { s.foreign_outcome = 6; }), true},
    {"oversized_outcome", with([](fake_ring_script& s) { s.oversized_outcome = 6; }), true},
    // The kernel goes on holding reads of the failed ring: their blocks stay its own.
    {"reads_held_at_close", with([](fake_ring_script& s) { s.failing_wait = 3, s.hold_at_close = true; }), true},
    {"no_ring", with([](fake_ring_script& s) { s.refuse = true; }), false},
    // A file whose first block was read without waiting is read on from a descriptor the ring lends.
    {"no_file_lent", with([](fake_ring_script& s) { s.lend_none = true; }), false},
    {"no_file_lent_and_reads_cut_to_half", with([](fake_ring_script& s) { s.lend_none = true, s.halve_reads = true; }),
     false},
    {"lent_read_would_wait", with([](fake_ring_script& s) { s.lent_error = EAGAIN, s.lent_error_every = 3; }), false},
    {"lent_reads_unsupported", with([](fake_ring_script& s) { s.lent_error = EOPNOTSUPP, s.lent_error_every = 1; }),
     false},
    {"lent_read_interrupted", with([](fake_ring_script& s) { s.lent_error = EINTR, s.lent_error_every = 2; }), false},
    {"lent_read_failed", with([](fake_ring_script& s) { s.lent_error = EIO, s.lent_error_every = 4; }), false},
    {"lent_read_would_wait_and_further_read_failed", with([](fake_ring_script& s) {
         s.lent_error = EAGAIN, s.lent_error_every = 2, s.further_error = EIO, s.further_error_every = 3;
     }),
     false},
    {"lent_read_would_wait_and_refused_mid_file",
     with([](fake_ring_script& s) { s.lent_error = EAGAIN, s.lent_error_every = 2, s.failing_queue = 60; }), true},
};

class fake_ring : public testing::TestWithParam<ring_case> {};

TEST_P(fake_ring, counts_every_job_once_as_the_blocking_calls_do)
{
    const ring_tree tree;
    job_list expected = make_jobs(tree, 1);
    count_all(expected, read_path::blocking);
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        fake_ring_script script = GetParam().script;
        script.seed = seed;
        reset_fake_ring(script);
        job_list run = make_jobs(tree, 3);
        count_all(run, read_path::ring);
        for (std::size_t i = 0; i < run.jobs.size(); ++i) {
            const file_job& job = *run.jobs[i];
            EXPECT_EQ(run.times_counted[i], 1) << job.name;
            EXPECT_EQ(results(job), results(*expected.jobs[i % expected.jobs.size()])) << job.name;
        }
        const fake_ring_record& seen = fake_ring_seen();
        EXPECT_EQ(seen.misuses, 0) << seen.first_misuse;
        EXPECT_EQ(seen.rings_closed, seen.rings_opened);
        EXPECT_EQ(seen.rings_opened, script.refuse ? 0 : 1);  // a failed ring is not opened again
        if (script.hold_at_close) {
            EXPECT_GT(seen.held_at_close, 0);
            release_held_reads();  // into blocks that the reader must have left to the kernel
        }
        if (!script.refuse && !GetParam().ring_fails) {
            EXPECT_EQ(seen.taken_at_close + seen.untaken_at_close, 0);
            EXPECT_GT(seen.further_reads, 0);
            // Files are lent where first blocks are read without waiting, and the system lends them.
            const bool lends = !script.lend_none && !script.answer_unknown && script.first_read_error_every != 1;
            EXPECT_EQ(seen.loans > 0 && seen.lent_reads > 0, lends);
        }
    }
}

void PrintTo(const ring_case& c, std::ostream* out)
{
    *out << c.name << (c.ring_fails ? " (the ring is given up once)" : "");
}

INSTANTIATE_TEST_SUITE_P(ring_reader, fake_ring, testing::ValuesIn(ring_cases),
                         [](const testing::TestParamInfo<ring_case>& info) { return std::string(info.param.name); });

// A larger file is read on while the other slots' files come and go: its
// further reads are requests among theirs, not a wait of its own.
TEST(ring_reader, reads_a_larger_file_on_among_the_others)
{
    const ring_tree tree;
    reset_fake_ring({});
    job_list run = make_jobs(tree, 2);
    count_all(run, read_path::ring);
    const fake_ring_record& seen = fake_ring_seen();
    EXPECT_GT(seen.further_reads, 0);
    EXPECT_GE(seen.most_in_flight, 8);
    // Every file reads on in 128 KiB blocks, not its 32 KiB one: those
    // that find no large block free wait for one. A read more than its
    // blocks may end a file that fills them; a file shorter than its first
    // block reads on once, to the read that gives nothing.
    int further_reads = 0;
    for (std::size_t size : tree.file_sizes) {
        if (size >= 32 * 1024)
            further_reads += static_cast<int>((size - 32 * 1024) / (128 * 1024)) + 1;
        else if (size > 0)
            further_reads += 1;
    }
    EXPECT_LE(seen.further_reads, 2 * further_reads);
}

// The files in flight: 16 while first reads find their files in memory, 16
// more for every 16 first reads that would have waited, up to 64; the first
// 16 alone where the ring could not have a longer table of slots.
struct depth_case {
    const char* name;
    int would_wait_every;  // one first read in this many would wait (0: none)
    unsigned most_slots;   // the longest table the system gives (0: any)
    unsigned table_slots;  // of the ring opened
    unsigned least_used;   // slots taken, at least and at most
    unsigned most_used;
};

const depth_case depth_cases[] = {
    {"from_memory", 0, 0, 64, 16, 16},
    {"every_first_read_would_wait", 1, 0, 64, 64, 64},
    {"one_first_read_in_eight_would_wait", 8, 0, 64, 32, 48},
    {"a_table_of_the_first_slots_alone", 1, 63, 16, 16, 16},
};

TEST(ring_reader, puts_more_files_in_flight_while_first_reads_would_wait)
{
    const ring_tree tree;
    job_list expected = make_jobs(tree, 1);
    count_all(expected, read_path::blocking);
    for (const depth_case& c : depth_cases)
        for (unsigned seed = 1; seed <= 2; ++seed) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            fake_ring_script script;
            script.seed = seed;
            script.first_read_error = c.would_wait_every > 0 ? EAGAIN : 0;
            script.first_read_error_every = c.would_wait_every;
            script.most_slots = c.most_slots;
            reset_fake_ring(script);
            job_list run = make_jobs(tree, 3);
            count_all(run, read_path::ring);
            for (std::size_t i = 0; i < run.jobs.size(); ++i) {
                EXPECT_EQ(run.times_counted[i], 1) << run.jobs[i]->name;
                EXPECT_EQ(results(*run.jobs[i]), results(*expected.jobs[i % expected.jobs.size()]))
                    << run.jobs[i]->name;
            }
            const fake_ring_record& seen = fake_ring_seen();
            EXPECT_EQ(seen.misuses, 0) << seen.first_misuse;
            EXPECT_EQ(seen.rings_opened, 1);
            EXPECT_EQ(seen.table_slots, c.table_slots);
            EXPECT_GE(seen.slots_used, c.least_used);
            EXPECT_LE(seen.slots_used, c.most_used);
        }
}

// A directory of files of the sizes given, in that order.
class sized_tree {
public:
    explicit sized_tree(const std::vector<std::size_t>& sizes)
    {
        char pattern[] = "/tmp/tallyx-sized-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        root_ = pattern;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            names_.push_back("f" + std::to_string(i) + ".c");
            std::ofstream(root_ + "/" + names_.back(), std::ios::binary)
                << source_text_of_size(sizes[i], static_cast<unsigned>(i + 1));
        }
        char before[4096];
        if (!getcwd(before, sizeof before) || chdir(root_.c_str()) != 0) std::abort();
        int error = 0;
        directory_ = platform_hold_directory(error);
        if (chdir(before) != 0 || !directory_) std::abort();
        for (const std::string& name : names_) {
            auto job = std::make_unique<file_job>();
            job->directory = directory_;
            job->name = name.c_str();
            jobs.index[job.get()] = jobs.jobs.size();
            jobs.jobs.push_back(std::move(job));
        }
        jobs.times_counted.assign(jobs.jobs.size(), 0);
    }
    ~sized_tree()
    {
        platform_close_directory(directory_);
        std::filesystem::remove_all(root_);
    }
    sized_tree(const sized_tree&) = delete;
    sized_tree& operator=(const sized_tree&) = delete;

    job_list jobs;

private:
    std::string root_;
    std::vector<std::string> names_;
    platform_directory* directory_ = nullptr;
};

// The jobs in order, and the most a reader held at once as it took those from the first counted on, up to the last.
struct held_count {
    job_list* list;
    std::size_t counted_from = 0;
    std::size_t counted_to = static_cast<std::size_t>(-1);
    unsigned most_held = 0;
};

file_job* take_counting_held(void* context, unsigned held)
{
    held_count& count = *static_cast<held_count*>(context);
    file_job* const job = take_next(count.list, held);
    if (job && count.list->next > count.counted_from && count.list->next <= count.counted_to)
        count.most_held = std::max(count.most_held, held + 1);
    return job;
}

void mark_counted_held(void* context, file_job& job) { mark_counted(static_cast<held_count*>(context)->list, job); }

// A reader holds no more files larger than a large block than it reads at
// once, two, so that the others stay for other readers; small files fill
// its 16 slots, again after large ones, and large files after small ones
// bring it back to two; where first reads would wait on the device, every
// slot is filled. A ring opened after small files counted with the blocking
// calls fills its first slots at once, one opened after large ones takes
// two at first.
struct window_case {
    const char* name;
    std::vector<std::size_t> sizes;
    int would_wait_every;   // one first read in this many would wait (0: none)
    std::size_t held_from;  // files held are counted as this file and those after it are taken ...
    std::size_t held_to;    // ... up to this one (0: the last)
    unsigned least_held;    // files held at once, at least and at most
    unsigned most_held;
    long long files_before_ring = 0;
};

std::vector<std::size_t> sizes_of(std::initializer_list<std::pair<int, std::size_t>> runs)
{
    std::vector<std::size_t> sizes;
    for (const auto& [count, size] : runs) sizes.insert(sizes.end(), static_cast<std::size_t>(count), size);
    return sizes;
}

const window_case window_cases[] = {
    {"large_files", sizes_of({{40, 300 * 1024}}), 0, 0, 0, 2, 2},
    {"large_and_a_block_long", sizes_of({{20, 128 * 1024 + 1}, {20, 1 << 20}}), 0, 0, 0, 2, 2},
    {"small_files", sizes_of({{60, 1000}}), 0, 0, 0, 16, 16},
    {"files_of_a_large_block", sizes_of({{60, 128 * 1024}}), 0, 0, 0, 16, 16},
    {"large_files_then_small", sizes_of({{20, 300 * 1024}, {60, 1000}}), 0, 20, 0, 16, 16},
    {"small_files_then_large", sizes_of({{40, 1000}, {40, 300 * 1024}}), 0, 60, 0, 2, 2},
    {"large_files_whose_first_reads_would_wait", sizes_of({{80, 300 * 1024}}), 1, 0, 0, 17, 64},
    {"small_files_before_the_ring", sizes_of({{8, 1000}, {40, 1000}}), 0, 8, 24, 16, 16, 8},
    {"large_files_before_the_ring", sizes_of({{8, 300 * 1024}, {40, 1000}}), 0, 8, 24, 2, 9, 8},
};

TEST(ring_reader, holds_no_more_large_files_than_it_reads_at_once)
{
    for (const window_case& c : window_cases)
        for (unsigned seed = 1; seed <= 2; ++seed) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            sized_tree expected_tree(c.sizes);
            count_all(expected_tree.jobs, read_path::blocking);
            fake_ring_script script;
            script.seed = seed;
            script.first_read_error = c.would_wait_every > 0 ? EAGAIN : 0;
            script.first_read_error_every = c.would_wait_every;
            reset_fake_ring(script);
            sized_tree tree(c.sizes);
            held_count count{&tree.jobs, c.held_from, c.held_to ? c.held_to : static_cast<std::size_t>(-1)};
            file_reader reader = open_file_reader(new_input_buffer(), {read_path::ring, c.files_before_ring});
            read_jobs(reader, {take_counting_held, mark_counted_held, &count});
            close_file_reader(reader);
            for (std::size_t i = 0; i < tree.jobs.jobs.size(); ++i) {
                EXPECT_EQ(tree.jobs.times_counted[i], 1) << i;
                EXPECT_EQ(results(*tree.jobs.jobs[i]), results(*expected_tree.jobs.jobs[i])) << i;
            }
            EXPECT_EQ(fake_ring_seen().misuses, 0) << fake_ring_seen().first_misuse;
            EXPECT_GE(count.most_held, c.least_held);
            EXPECT_LE(count.most_held, c.most_held);
        }
}

// Each answer to what a file is lends the process a descriptor until the
// reader has looked at it, and the run's budget holds only so many for a
// ring: however the answers come, no more questions are in flight at once,
// and every file is counted as the blocking calls count it.
TEST(ring_reader, has_no_more_questions_in_flight_than_its_bound)
{
    const std::vector<std::size_t> sizes = sizes_of({{120, 100}, {12, 70 * 1024}, {40, 3000}});
    sized_tree expected_tree(sizes);
    count_all(expected_tree.jobs, read_path::blocking);
    for (const unsigned bound : {1u, 3u, 16u})
        for (unsigned seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE("at most " + std::to_string(bound) + ", seed " + std::to_string(seed));
            fake_ring_script script;
            script.seed = seed;
            reset_fake_ring(script);
            sized_tree tree(sizes);
            read_choice choice{read_path::ring, 0};
            choice.questions_in_flight = bound;
            file_reader reader = open_file_reader(new_input_buffer(), choice);
            read_jobs(reader, {take_next, mark_counted, &tree.jobs});
            close_file_reader(reader);
            for (std::size_t i = 0; i < tree.jobs.jobs.size(); ++i) {
                EXPECT_EQ(tree.jobs.times_counted[i], 1) << i;
                EXPECT_EQ(results(*tree.jobs.jobs[i]), results(*expected_tree.jobs.jobs[i])) << i;
            }
            EXPECT_EQ(fake_ring_seen().misuses, 0) << fake_ring_seen().first_misuse;
            EXPECT_GE(fake_ring_seen().most_questions, 1);
            EXPECT_LE(fake_ring_seen().most_questions, static_cast<int>(bound));
            // Each of the 12 files that fill a first block is asked once, through the ring: a
            // question left waiting for good would leave the files to the blocking calls.
            EXPECT_EQ(fake_ring_seen().asks, 12);
        }
}

// A file that grows once it is asked what it is is read no further than
// the size asked; one that shrinks, until a read gives nothing: on a file
// lent to the reader and on the ring's own reads alike.
TEST(ring_reader, reads_a_file_that_grows_or_shrinks_once_asked_as_the_blocking_calls_did)
{
    const std::vector<std::size_t> sizes = sizes_of({{6, 70 * 1024}, {6, 300 * 1024}, {6, 1 << 20}, {6, 100}});
    std::vector<std::size_t> halves;
    for (std::size_t size : sizes) halves.push_back(size > 32 * 1024 ? size / 2 : size);
    for (const bool grow : {true, false})
        for (const bool lend : {true, false})
            for (unsigned seed = 1; seed <= 2; ++seed) {
                SCOPED_TRACE(std::string(grow ? "grows" : "shrinks") + (lend ? ", lent" : ", not lent") + ", seed " +
                             std::to_string(seed));
                sized_tree expected_tree(grow ? sizes : halves);
                count_all(expected_tree.jobs, read_path::blocking);
                fake_ring_script script;
                script.seed = seed;
                script.lend_none = !lend;
                script.grow_after_ask = grow;
                script.shrink_after_ask = !grow;
                reset_fake_ring(script);
                sized_tree tree(sizes);
                count_all(tree.jobs, read_path::ring);
                for (std::size_t i = 0; i < tree.jobs.jobs.size(); ++i) {
                    EXPECT_EQ(tree.jobs.times_counted[i], 1) << i;
                    EXPECT_EQ(results(*tree.jobs.jobs[i]), results(*expected_tree.jobs.jobs[i])) << i;
                }
                const fake_ring_record& seen = fake_ring_seen();
                EXPECT_EQ(seen.misuses, 0) << seen.first_misuse;
                EXPECT_EQ(seen.loans > 0, lend);
            }
}

// A worker held up at the close of its failed ring (the kernel still holds
// its reads) holds up nothing: the walk counts the jobs that nobody has
// taken itself, and the worker's close is let go only once every job is done.
TEST(ring_reader, a_worker_held_at_its_rings_close_holds_up_no_job)
{
    const ring_tree tree;
    job_list expected = make_jobs(tree, 1);
    count_all(expected, read_path::blocking);
    for (const int failing_wait : {1, 2, 5}) {
        SCOPED_TRACE("the ring fails at wait " + std::to_string(failing_wait));
        fake_ring_script script;
        script.failing_wait = failing_wait;
        script.hold_at_close = true;
        script.close_waits = true;
        reset_fake_ring(script);
        job_list run = make_jobs(tree, 4);
        std::vector<std::string> names;
        for (const std::unique_ptr<file_job>& job : run.jobs) names.push_back(job->name);
        std::vector<std::unique_ptr<file_part>> parts = parts_of(run.jobs.front()->directory, names, 3);
        {
            counting_pool pool;
            start_pool(pool, 2, 1, 1024, {read_path::ring, 0, 0});
            for (const std::unique_ptr<file_part>& part : parts) hand_over(pool, *part);
            nudge_pool(pool, true);
            for (const std::unique_ptr<file_part>& part : parts) wait_for(pool, *part);
            release_held_reads();
            stop_pool(pool);
        }
        for (std::size_t i = 0; i < run.jobs.size(); ++i)
            EXPECT_EQ(results(parts[i / 3]->files[i % 3]), results(*expected.jobs[i % expected.jobs.size()]))
                << run.jobs[i]->name;
        const fake_ring_record& seen = fake_ring_seen();
        EXPECT_EQ(seen.misuses, 0) << seen.first_misuse;
        EXPECT_EQ(seen.rings_closed, seen.rings_opened);
        EXPECT_GT(seen.held_at_close, 0) << "the ring did not fail with reads held";
        EXPECT_FALSE(seen.close_wait_ran_out) << "the walk waited for the held worker";
    }
}

}  // namespace
