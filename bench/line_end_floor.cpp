// The floor of the whole job, to time tallyx against: what any line counter
// over the same tree must at least do. One thread walks the tree depth first
// and only lists it (a descriptor per directory, no change of directory);
// worker threads open each selected file relative to its directory, read it
// in 128 KiB page-aligned blocks and count its line ends with memchr. It
// selects what `tallyx -s -c` selects: regular files (and links to them)
// whose extension after the last dot is c, cpp, cxx, h or hpp in any case.
//
// Usage: line_end_floor [threads] [directory]; prints files and line ends.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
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

void count(work_queue& queue, std::atomic<long long>& files, std::atomic<long long>& lines)
{
    char* const buffer = static_cast<char*>(::operator new (block_size, std::align_val_t{4096}));
    long long my_files = 0, my_lines = 0;
    for (;;) {
        std::vector<file_item> batch;
        {
            std::unique_lock<std::mutex> held(queue.lock);
            queue.changed.wait(held, [&] { return !queue.batches.empty() || queue.finished; });
            if (queue.batches.empty()) break;
            batch = std::move(queue.batches.front());
            queue.batches.pop_front();
        }
        for (const file_item& item : batch) {
            const int file = openat(item.directory->descriptor, item.name.c_str(), O_RDONLY | O_CLOEXEC);
            if (file < 0) continue;
            ++my_files;
            ssize_t got;
            while ((got = read(file, buffer, block_size)) > 0) {
                const char* at = buffer;
                const char* end = buffer + got;
                while ((at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at))))) {
                    ++my_lines;
                    ++at;
                }
            }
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
    const int start = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (start < 0) {
        std::perror(root);
        return 1;
    }
    work_queue queue;
    std::atomic<long long> files{0}, lines{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) workers.emplace_back(count, std::ref(queue), std::ref(files), std::ref(lines));
    walk(start, queue);
    for (std::thread& worker : workers) worker.join();
    std::printf("%lld files, %lld line ends\n", files.load(), lines.load());
    return 0;
}
