// The floor of the whole job, to time tallyx against: what any line counter
// over the same tree must at least do. One thread walks the tree depth first
// and only lists it (a descriptor per directory, no change of directory);
// worker threads open each selected file relative to its directory, read it
// in 128 KiB page-aligned blocks and count its line ends with memchr. It
// selects what `tallyx -s -c` selects: regular files (and links to them)
// whose extension after the last dot is c, cpp, cxx, h or hpp in any case.
//
// With "ring" as the third argument, each worker reads through an io_uring
// of its own instead: 64 files in flight (or the fourth argument's count),
// each an openat_direct into a registered descriptor, a read and a
// close_direct, linked, so that no file touches the process's descriptor
// table; a file that fills its first buffer is read to its end with plain
// reads.
//
// Usage: line_end_floor [threads] [directory] [read|ring] [files in flight];
// prints files and line ends.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef TALLYX_RING_FLOOR
#include <liburing.h>
#endif

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t block_size = 128 * 1024;
constexpr std::size_t batch_size = 64;  // files handed over under one lock

struct held_directory {
    explicit held_directory(int d) : descriptor(d) {}
    held_directory(const held_directory&) = delete;
    ~held_directory() { close(descriptor); }
    int descriptor;
};

struct file_item {
    std::shared_ptr<held_directory> directory;
    std::string name;
};

struct work_queue {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::vector<file_item>> batches;
    bool finished = false;
};

bool selected(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    if (!dot) return false;
    for (const char* extension : {"c", "cpp", "cxx", "h", "hpp"})
        if (strcasecmp(dot + 1, extension) == 0) return true;
    return false;
}

bool is_regular(int directory, const dirent* entry)
{
    if (entry->d_type == DT_REG) return true;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) return false;
    struct stat status;
    return fstatat(directory, entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode);
}

void hand_over(work_queue& queue, std::vector<file_item>& batch)
{
    if (batch.empty()) return;
    {
        std::lock_guard<std::mutex> held(queue.lock);
        queue.batches.push_back(std::move(batch));
    }
    queue.changed.notify_one();
    batch.clear();
}

// Depth first, with an explicit stack of directories still to visit.
void walk(int start, work_queue& queue)
{
    std::vector<int> pending{start};
    std::vector<file_item> batch;
    while (!pending.empty()) {
        const int descriptor = pending.back();
        pending.pop_back();
        auto directory = std::make_shared<held_directory>(descriptor);
        DIR* listing = fdopendir(fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
        if (!listing) continue;
        std::vector<int> below;
        while (const dirent* entry = readdir(listing)) {
            if (entry->d_name[0] == '.' && (!entry->d_name[1] || (entry->d_name[1] == '.' && !entry->d_name[2])))
                continue;
            if (entry->d_type == DT_DIR) {
                const int child = openat(descriptor, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (child >= 0) below.push_back(child);
            } else if (selected(entry->d_name) && is_regular(descriptor, entry)) {
                batch.push_back({directory, entry->d_name});
                if (batch.size() == batch_size) hand_over(queue, batch);
            }
        }
        closedir(listing);
        pending.insert(pending.end(), below.rbegin(), below.rend());
    }
    hand_over(queue, batch);
    {
        std::lock_guard<std::mutex> held(queue.lock);
        queue.finished = true;
    }
    queue.changed.notify_all();
}

long long line_ends(const char* at, const char* end)
{
    long long found = 0;
    while ((at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at))))) {
        ++found;
        ++at;
    }
    return found;
}

// Takes the next batch of files, or false once the walk is done and none is
// left, or, without wait, when none is there now.
bool next_batch(work_queue& queue, std::vector<file_item>& batch, bool wait = true)
{
    std::unique_lock<std::mutex> held(queue.lock);
    if (wait) queue.changed.wait(held, [&] { return !queue.batches.empty() || queue.finished; });
    if (queue.batches.empty()) return false;
    batch = std::move(queue.batches.front());
    queue.batches.pop_front();
    return true;
}

#ifdef TALLYX_RING_FLOOR

unsigned ring_files = 64;

void count_ring(work_queue& queue, std::atomic<long long>& files, std::atomic<long long>& lines)
{
    io_uring ring;
    if (io_uring_queue_init(ring_files * 4, &ring, 0) != 0 || io_uring_register_files_sparse(&ring, ring_files) != 0) {
        std::fprintf(stderr, "line_end_floor: no io_uring\n");
        std::exit(1);
    }
    const std::uint64_t not_a_slot = ring_files;
    char* const buffers = static_cast<char*>(::operator new (block_size* ring_files, std::align_val_t{4096}));
    char* const rest = static_cast<char*>(::operator new (block_size, std::align_val_t{4096}));
    std::vector<file_item> batch, in_flight(ring_files);
    std::vector<unsigned> free_slots;
    for (unsigned slot = 0; slot < ring_files; ++slot) free_slots.push_back(ring_files - 1 - slot);
    std::size_t next = 0;
    bool more = true;
    long long my_files = 0, my_lines = 0;
    while (more || free_slots.size() < ring_files) {
        while (!free_slots.empty()) {
            if (next == batch.size()) {
                batch.clear();
                next = 0;
                // Wait for more only with nothing in flight.
                if (!more) break;
                const bool idle = free_slots.size() == ring_files;
                if (!next_batch(queue, batch, idle)) {
                    if (idle) more = false;
                    break;
                }
            }
            const unsigned slot = free_slots.back();
            free_slots.pop_back();
            in_flight[slot] = std::move(batch[next++]);
            io_uring_sqe* sqe = io_uring_get_sqe(&ring);
            io_uring_prep_openat_direct(sqe, in_flight[slot].directory->descriptor, in_flight[slot].name.c_str(),
                                        O_RDONLY, 0, slot);
            sqe->flags |= IOSQE_IO_LINK | IOSQE_CQE_SKIP_SUCCESS;
            sqe->user_data = not_a_slot;  // a failed open's completion frees nothing: the read's does
            sqe = io_uring_get_sqe(&ring);
            io_uring_prep_read(sqe, static_cast<int>(slot), buffers + slot * block_size, block_size, 0);
            sqe->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
            sqe->user_data = slot;
            sqe = io_uring_get_sqe(&ring);
            io_uring_prep_close_direct(sqe, slot);
            sqe->flags |= IOSQE_CQE_SKIP_SUCCESS;
            sqe->user_data = not_a_slot;
        }
        if (free_slots.size() == ring_files) continue;
        io_uring_submit_and_wait(&ring, 1);
        io_uring_cqe* cqe;
        unsigned head, seen = 0;
        io_uring_for_each_cqe(&ring, head, cqe)
        {
            ++seen;
            if (cqe->user_data == LIBURING_UDATA_TIMEOUT || cqe->user_data >= ring_files) continue;
            const unsigned slot = static_cast<unsigned>(cqe->user_data);
            if (cqe->res >= 0) {
                ++my_files;
                const char* data = buffers + slot * block_size;
                my_lines += line_ends(data, data + cqe->res);
                if (static_cast<std::size_t>(cqe->res) == block_size) {
                    const int file = openat(in_flight[slot].directory->descriptor, in_flight[slot].name.c_str(),
                                            O_RDONLY | O_CLOEXEC);
                    ssize_t got;
                    off_t at = static_cast<off_t>(block_size);
                    while (file >= 0 && (got = pread(file, rest, block_size, at)) > 0) {
                        my_lines += line_ends(rest, rest + got);
                        at += got;
                    }
                    if (file >= 0) close(file);
                }
            }
            in_flight[slot] = {};
            free_slots.push_back(slot);
        }
        io_uring_cq_advance(&ring, seen);
    }
    io_uring_queue_exit(&ring);
    ::operator delete (buffers, std::align_val_t{4096});
    ::operator delete (rest, std::align_val_t{4096});
    files += my_files;
    lines += my_lines;
}

#endif

void count(work_queue& queue, std::atomic<long long>& files, std::atomic<long long>& lines)
{
    char* const buffer = static_cast<char*>(::operator new (block_size, std::align_val_t{4096}));
    long long my_files = 0, my_lines = 0;
    std::vector<file_item> batch;
    while (next_batch(queue, batch)) {
        for (const file_item& item : batch) {
            const int file = openat(item.directory->descriptor, item.name.c_str(), O_RDONLY | O_CLOEXEC);
            if (file < 0) continue;
            ++my_files;
            ssize_t got;
            while ((got = read(file, buffer, block_size)) > 0) my_lines += line_ends(buffer, buffer + got);
            close(file);
        }
    }
    ::operator delete (buffer, std::align_val_t{4096});
    files += my_files;
    lines += my_lines;
}

}  // namespace

int main(int argc, char** argv)
{
    const int threads =
        argc > 1 ? std::max(1, std::atoi(argv[1])) : static_cast<int>(std::thread::hardware_concurrency());
    const char* root = argc > 2 ? argv[2] : ".";
    auto counter = count;
    if (argc > 3 && std::strcmp(argv[3], "ring") == 0) {
#ifdef TALLYX_RING_FLOOR
        counter = count_ring;
        if (argc > 4) ring_files = static_cast<unsigned>(std::max(1, std::atoi(argv[4])));
#else
        std::fprintf(stderr, "line_end_floor: built without io_uring\n");
        return 1;
#endif
    }
    const int start = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (start < 0) {
        std::perror(root);
        return 1;
    }
    work_queue queue;
    std::atomic<long long> files{0}, lines{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) workers.emplace_back(counter, std::ref(queue), std::ref(files), std::ref(lines));
    walk(start, queue);
    for (std::thread& worker : workers) worker.join();
    std::printf("%lld files, %lld line ends\n", files.load(), lines.load());
    return 0;
}
