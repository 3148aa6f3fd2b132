// The platform services on POSIX systems.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#ifdef __linux__
#include <linux/futex.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform.h"
#include "posix_directory.h"
#include "thread_sanitizer.h"

namespace {

platform_directory* hold_directory_at(int base, const char* path, int& error)
{
    const int descriptor = openat(base, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        error = errno;
        return nullptr;
    }
    platform_directory* directory = new (std::nothrow) platform_directory{descriptor};
    if (!directory) {
        close(descriptor);
        error = ENOMEM;
    }
    return directory;
}

}  // namespace

platform_directory* platform_hold_directory(int& error) { return hold_directory_at(AT_FDCWD, ".", error); }

platform_directory* platform_hold_directory_below(const platform_directory* base, const std::string& path, int& error)
{
    return hold_directory_at(base->descriptor, path.c_str(), error);
}

namespace {

platform_directory walk_position{AT_FDCWD};

}  // namespace

platform_directory* platform_walk_position() { return &walk_position; }

bool platform_is_walk_position(const platform_directory* directory) { return directory == &walk_position; }

void platform_close_directory(platform_directory* directory)
{
    if (!directory || platform_is_walk_position(directory)) return;
    close(directory->descriptor);
    delete directory;
}

namespace {

entry_kind kind_of_mode(mode_t mode)
{
    if (S_ISREG(mode)) return entry_kind::file;
    if (S_ISDIR(mode)) return entry_kind::directory;
    return entry_kind::other;
}

// A link counts as what it resolves to, except that a link to a directory is
// never walked; a link that resolves to nothing is a file that cannot be opened.
entry_kind kind_of_link(int dir_fd, const char* name)
{
    struct stat target;
    if (fstatat(dir_fd, name, &target, 0) != 0) return entry_kind::file;
    const entry_kind kind = kind_of_mode(target.st_mode);
    return kind == entry_kind::directory ? entry_kind::other : kind;
}

entry_kind kind_of_entry(int dir_fd, unsigned char type, const char* name)
{
#ifdef DT_UNKNOWN
    switch (type) {
    case DT_REG: return entry_kind::file;
    case DT_DIR: return entry_kind::directory;
    case DT_LNK: return kind_of_link(dir_fd, name);
    case DT_UNKNOWN: break;
    default: return entry_kind::other;
    }
#else
    (void)type;
#endif
    struct stat status;
    if (fstatat(dir_fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return entry_kind::other;
    if (S_ISLNK(status.st_mode)) return kind_of_link(dir_fd, name);
    return kind_of_mode(status.st_mode);
}

}  // namespace

#ifdef __linux__

// On Linux the listing reads the held descriptor itself with getdents64, a
// block of entries a call: no second descriptor, and no checks of it. The
// descriptor's position moves to the end: a held directory is listed once.
struct directory_listing {
    int descriptor;
    bool failed = false;          // a read of the entries failed
    bool own_descriptor = false;  // opened for the listing of the walk's position: closed with it
    long filled = 0;              // bytes of entries in the block
    long next = 0;                // where the next entry starts
    alignas(8) char block[32 * 1024];
};

namespace {

struct linux_dirent64 {
    ino64_t inode;
    off64_t offset;
    unsigned short length;
    unsigned char type;
    char name[];
};

}  // namespace

directory_listing* platform_open_listing(const platform_directory* directory, int& error)
{
    directory_listing* listing = new (std::nothrow) directory_listing;
    if (!listing) {
        error = ENOMEM;
        return nullptr;
    }
    listing->descriptor = directory->descriptor;
    if (platform_is_walk_position(directory)) {
        listing->descriptor = openat(AT_FDCWD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        listing->own_descriptor = true;
    }
    // The first block is read here, so that a directory that cannot be read fails to open.
    listing->filled = listing->descriptor < 0
                          ? -1
                          : syscall(SYS_getdents64, listing->descriptor, listing->block, sizeof listing->block);
    if (listing->filled < 0) {
        error = errno;
        platform_close_listing(listing);
        return nullptr;
    }
    return listing;
}

bool platform_next_entry(directory_listing* listing, std::string& name, entry_kind& kind)
{
    if (listing->next >= listing->filled) {
        if (listing->filled <= 0) return false;
        listing->filled = syscall(SYS_getdents64, listing->descriptor, listing->block, sizeof listing->block);
        listing->next = 0;
        if (listing->filled < 0) listing->failed = true;
        if (listing->filled <= 0) return false;
    }
    const linux_dirent64* entry = reinterpret_cast<const linux_dirent64*>(listing->block + listing->next);
    listing->next += entry->length;
    name.assign(entry->name);
    kind = kind_of_entry(listing->descriptor, entry->type, entry->name);
    return true;
}

bool platform_listing_failed(const directory_listing* listing) { return listing->failed; }

void platform_close_listing(directory_listing* listing)
{
    if (listing->own_descriptor && listing->descriptor >= 0) close(listing->descriptor);
    delete listing;
}

#else

struct directory_listing {
    DIR* dir;
    bool failed = false;
};

// The listing reads through a descriptor of its own, since closing it closes
// that descriptor, while the held one stays open for the directory's files.
// The two share a position: a held directory is listed once.
directory_listing* platform_open_listing(const platform_directory* directory, int& error)
{
    const int descriptor = platform_is_walk_position(directory)
                               ? openat(AT_FDCWD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                               : fcntl(directory->descriptor, F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) {
        error = errno;
        return nullptr;
    }
    DIR* dir = fdopendir(descriptor);
    directory_listing* listing = dir ? new (std::nothrow) directory_listing{dir} : nullptr;
    if (!listing) {
        error = dir ? ENOMEM : errno;
        if (dir)
            closedir(dir);
        else
            close(descriptor);
        return nullptr;
    }
    return listing;
}

bool platform_next_entry(directory_listing* listing, std::string& name, entry_kind& kind)
{
    errno = 0;
    const dirent* entry = readdir(listing->dir);
    if (!entry) {
        listing->failed = errno != 0;
        return false;
    }
    name.assign(entry->d_name);
    kind = kind_of_entry(dirfd(listing->dir), entry->d_type, entry->d_name);
    return true;
}

bool platform_listing_failed(const directory_listing* listing) { return listing->failed; }

void platform_close_listing(directory_listing* listing)
{
    closedir(listing->dir);
    delete listing;
}

#endif

namespace {

bool change_directory(const char* path, int& error)
{
    if (chdir(path) == 0) return true;
    error = errno;
    return false;
}

}  // namespace

// The walk's position is the working directory, and a change of directory
// decides whether a directory can be entered.
bool platform_enter_start_directory(const char* path, int& error) { return change_directory(path, error); }

bool platform_enter_subdirectory(const char* name, int& error) { return change_directory(name, error); }

bool platform_leave_subdirectory(int& error) { return change_directory("..", error); }

bool platform_enter_held_directory(const platform_directory* directory, int& error)
{
    if (fchdir(directory->descriptor) == 0) return true;
    error = errno;
    return false;
}

bool platform_current_directory(std::string& path, int& error)
{
    std::vector<char> buffer(4096);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size())) {
            path.assign(buffer.data());
            return true;
        }
        if (errno != ERANGE) {
            error = errno;
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool platform_open_file(const platform_directory* directory, const char* name, platform_file& file, int& error)
{
    // O_NONBLOCK: should a special file take a listed file's place, opening
    // it must not wait (a pipe without a writer); the caller asks what was
    // opened before it reads.
    const int descriptor = openat(directory->descriptor, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        error = errno;
        return false;
    }
    file.descriptor = descriptor;
    return true;
}

bool platform_not_a_file(int error) { return error == ENXIO; }

long platform_read_file(platform_file file, void* buffer, std::size_t size, int& error)
{
    const ssize_t count = read(file.descriptor, buffer, size);
    if (count < 0) error = errno;
    return static_cast<long>(count);
}

bool platform_regular_file_size(platform_file file, long long& size)
{
    struct stat status;
    if (fstat(file.descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    size = static_cast<long long>(status.st_size);
    return true;
}

void platform_close_file(platform_file file) { close(file.descriptor); }

bool platform_out_of_descriptors(int error) { return error == EMFILE || error == ENFILE; }

namespace {

// The descriptors open now, from the system's list of them (without the
// one that reads it), or -1 where there is none.
int descriptors_listed()
{
    DIR* const listing = opendir("/proc/self/fd");
    if (!listing) return -1;
    int open_now = 0;
    while (const dirent* entry = readdir(listing))
        if (entry->d_name[0] != '.') ++open_now;
    closedir(listing);
    return open_now - 1;
}

}  // namespace

int platform_descriptors_left(int limit)
{
    // The descriptors open now count against the limit, and a parent (a
    // build tool, an editor) may hand over many. Where the system lists
    // them, they are counted from the list; else, below this limit, one call
    // each; above it, as many as this are taken to be open.
    constexpr rlim_t counted_below = 256;
    rlimit descriptors;
    if (getrlimit(RLIMIT_NOFILE, &descriptors) != 0 || descriptors.rlim_cur == RLIM_INFINITY) return limit;
    int open_now = descriptors_listed();
    if (open_now < 0 && descriptors.rlim_cur >= counted_below) {
        open_now = 64;
    } else if (open_now < 0) {
        open_now = 0;
        for (int descriptor = 0; descriptor < static_cast<int>(descriptors.rlim_cur); ++descriptor)
            if (fcntl(descriptor, F_GETFD) != -1) ++open_now;
    }
    const long long left = static_cast<long long>(descriptors.rlim_cur) - open_now;
    return left < 0 ? 0 : left < limit ? static_cast<int>(left) : limit;
}

void platform_size_descriptor_table(int count)
{
    // The lowest free descriptor, then one count above it, placed and closed
    // at once: the table grows to hold it, and stays grown.
    int probe = -1;
    for (int open_one = 0; open_one <= 2 && probe < 0; ++open_one) probe = fcntl(open_one, F_DUPFD_CLOEXEC, 0);
    if (probe < 0) return;
    rlimit descriptors;
    if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && count > 1) {
        long long top = static_cast<long long>(probe) + count - 1;
        if (descriptors.rlim_cur != RLIM_INFINITY && top >= static_cast<long long>(descriptors.rlim_cur))
            top = static_cast<long long>(descriptors.rlim_cur) - 1;
        if (top > probe) {
            const int placed = fcntl(probe, F_DUPFD_CLOEXEC, static_cast<int>(top));
            if (placed >= 0) close(placed);
        }
    }
    close(probe);
}

namespace {

// Reads up to two numbers by format from a file; how many it read (0 when
// the file cannot be opened).
int read_numbers(const char* path, const char* format, long long& first, long long& second)
{
    FILE* file = std::fopen(path, "r");
    if (!file) return 0;
    const int read = std::fscanf(file, format, &first, &second);
    std::fclose(file);
    return read < 0 ? 0 : read;
}

// The CPU quota of the process's control group, in processors rounded up, or
// 0 when none is set or none can be read (cgroup v2 cpu.max, then v1).
int cgroup_quota_processors()
{
    std::string group;
    if (FILE* file = std::fopen("/proc/self/cgroup", "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, file)) {
            if (std::strncmp(line, "0::", 3) == 0) {
                group.assign(line + 3);
                while (!group.empty() && (group.back() == '\n' || group.back() == '/')) group.pop_back();
                break;
            }
        }
        std::fclose(file);
    }
    long long quota = 0, period = 0;
    for (const std::string& path : {"/sys/fs/cgroup" + group + "/cpu.max", std::string("/sys/fs/cgroup/cpu.max")})
        if (read_numbers(path.c_str(), "%lld %lld", quota, period) == 2) break;
    if (quota <= 0 || period <= 0) {
        long long unused = 0;
        if (read_numbers("/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "%lld", quota, unused) != 1) quota = 0;
        if (read_numbers("/sys/fs/cgroup/cpu/cpu.cfs_period_us", "%lld", period, unused) != 1) period = 0;
    }
    if (quota <= 0 || period <= 0) return 0;
    return static_cast<int>((quota + period - 1) / period);
}

}  // namespace

int platform_available_processors()
{
    static int known = 0;  // the walk's thread asks more than once; the answer stays
    if (known > 0) return known;
    int processors = 0;
#ifdef CPU_COUNT
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) processors = CPU_COUNT(&allowed);
#endif
    if (processors <= 0) {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        processors = online > 0 ? static_cast<int>(online) : 1;
    }
    const int quota = cgroup_quota_processors();
    known = quota > 0 && quota < processors ? quota : processors;
    return known;
}

const processor_load& platform_processor_load()
{
    static const processor_load load = [] {
        processor_load read;
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        read.online = online > 0 ? static_cast<int>(online) : 0;
        int allowed = 0;
#ifdef CPU_COUNT
        cpu_set_t mask;
        if (sched_getaffinity(0, sizeof mask, &mask) == 0) allowed = CPU_COUNT(&mask);
#endif
        read.allowed = allowed > 0 ? allowed : read.online > 0 ? read.online : 1;
        read.quota = cgroup_quota_processors();
        // The fourth field of /proc/loadavg: running and waiting threads of
        // the whole system, this one among them, then all there are.
        long long running = 0, all = 0;
        if (read_numbers("/proc/loadavg", "%*f %*f %*f %lld/%lld", running, all) == 2 && running > 1)
            read.running_elsewhere = static_cast<int>(running - 1);
        return read;
    }();
    return load;
}

#ifdef __linux__

// A futex on the word itself.
namespace {

static_assert(sizeof(std::atomic<unsigned>) == sizeof(unsigned) && std::atomic<unsigned>::is_always_lock_free);

unsigned* futex_word(const std::atomic<unsigned>& word)
{
    return reinterpret_cast<unsigned*>(const_cast<std::atomic<unsigned>*>(&word));
}

}  // namespace

void platform_wait_while(const std::atomic<unsigned>& word, unsigned seen)
{
    syscall(SYS_futex, futex_word(word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void platform_wake_one(std::atomic<unsigned>& word)
{
    syscall(SYS_futex, futex_word(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void platform_wake_all(std::atomic<unsigned>& word)
{
    syscall(SYS_futex, futex_word(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

#else

void platform_wait_while(const std::atomic<unsigned>& word, unsigned seen) { word.wait(seen); }

void platform_wake_one(std::atomic<unsigned>& word) { word.notify_one(); }

void platform_wake_all(std::atomic<unsigned>& word) { word.notify_all(); }

#endif

// ThreadSanitizer refuses to start a thread under a default stack size set
// this way (EINVAL): its builds keep the usual stacks.
void platform_limit_thread_stacks(std::size_t bytes)
{
#if defined(__GLIBC__) && !defined(TALLYX_THREAD_SANITIZER)
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    if (pthread_attr_setstacksize(&attributes, bytes) == 0) pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
#else
    (void)bytes;
#endif
}

unsigned long long platform_memory_limit()
{
    unsigned long long limit = 0;
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit set;
        if (getrlimit(resource, &set) != 0 || set.rlim_cur == RLIM_INFINITY) continue;
        if (limit == 0 || set.rlim_cur < limit) limit = set.rlim_cur;
    }
    return limit;
}

bool platform_out_of_memory(int error) { return error == ENOMEM; }

int platform_interrupted_error() { return EINTR; }

const char* platform_error_text(int error) { return strerror(error); }

int platform_output_error(int error) { return error; }

std::vector<std::string> platform_arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

namespace {

// A pipe handed over non-blocking (as some script runners hand it) fails a
// write with EAGAIN whenever its reader is behind, which platform_write_stream
// waits out. The pipe is opened once more, as a description of this
// process's own that blocks, so that a write waits in the kernel instead;
// the parent's description keeps its flags. A pipe whose reader is gone
// cannot be opened, nor one that the process may not open (another user's):
// it stays as it is, and its writes wait for room.
void make_blocking(int stream)
{
    const int flags = fcntl(stream, F_GETFL);
    struct stat status;
    if (flags < 0 || !(flags & O_NONBLOCK) || fstat(stream, &status) != 0 || !S_ISFIFO(status.st_mode)) return;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", stream);
    const int again = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (again < 0) return;
    if (fcntl(again, F_SETFL, (flags | O_WRONLY) & ~O_NONBLOCK) == 0) dup2(again, stream);
    close(again);
}

}  // namespace

void platform_prepare_output()
{
    make_blocking(1);
    make_blocking(2);
}

void platform_restore_output() {}

bool platform_output_is_console() { return false; }

bool platform_is_terminal(int stream) { return isatty(stream) == 1; }

namespace {

// Waits until a stream that refused a write for want of room may take some;
// false when it cannot be waited for. A stream whose reader has gone is
// ready too: the next write says so.
bool wait_for_room(int stream)
{
    pollfd room{};
    room.fd = stream;
    room.events = POLLOUT;
    for (;;) {
        const int ready = poll(&room, 1, -1);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

}  // namespace

// Only calls that are safe in a signal handler: write and poll.
bool platform_write_stream(int stream, const char* bytes, std::size_t size, int& error)
{
    while (size > 0) {
        const ssize_t written = write(stream, bytes, size);
        if (written > 0) {
            bytes += written;
            size -= static_cast<std::size_t>(written);
            continue;
        }
        const int failure = written < 0 ? errno : EIO;
        if (failure == EINTR) continue;
        if ((failure == EAGAIN || failure == EWOULDBLOCK) && wait_for_room(stream)) continue;
        error = failure;
        return false;
    }
    return true;
}

void platform_write_error_now(const char* text, std::size_t size)
{
    const int saved = errno;
    int error = 0;
    platform_write_stream(2, text, size, error);
    errno = saved;
}

namespace {

void (*interruption_handler)() = nullptr;
void (*stop_handler)() = nullptr;

// The signals that end the run, and those that stop it, which the counting
// threads never take.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
constexpr int stopping_signals[] = {SIGTSTP};

// Handles a signal with handler, unless it was ignored when the run began:
// then it stays ignored.
void handle_unless_ignored(int signal_number, void (*handler)(int))
{
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
    struct sigaction handling {};
    handling.sa_handler = handler;
    sigemptyset(&handling.sa_mask);
    sigaction(signal_number, &handling, nullptr);
}

// Runs the handler, then ends the process by the signal, as it would have ended.
void on_signal(int signal_number)
{
    if (interruption_handler) interruption_handler();
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    sigemptyset(&usual.sa_mask);
    sigaction(signal_number, &usual, nullptr);
    raise(signal_number);
}

// Runs the stop handler and stops as the run would have; goes on here once continued.
void on_stop_signal(int)
{
    const int saved = errno;
    if (stop_handler) stop_handler();
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    sigemptyset(&usual.sa_mask);
    sigaction(SIGTSTP, &usual, nullptr);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);  // stops here, and goes on here once continued
    handle_unless_ignored(SIGTSTP, on_stop_signal);
    errno = saved;
}

}  // namespace

void platform_on_interruption(void (*handler)())
{
    interruption_handler = handler;
    for (const int signal_number : ending_signals) handle_unless_ignored(signal_number, on_signal);
}

void platform_on_stop(void (*before_stop)())
{
    stop_handler = before_stop;
    for (const int signal_number : stopping_signals) handle_unless_ignored(signal_number, on_stop_signal);
}

void platform_on_crash(void (*)(unsigned long)) {}

void platform_with_interruptions_blocked(void (*start)(void*), void* context)
{
    sigset_t blocked, before;
    sigemptyset(&blocked);
    for (const int signal_number : ending_signals) sigaddset(&blocked, signal_number);
    for (const int signal_number : stopping_signals) sigaddset(&blocked, signal_number);
    const bool masked = pthread_sigmask(SIG_BLOCK, &blocked, &before) == 0;
    start(context);
    if (masked) pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

int platform_terminal_columns(int stream)
{
    winsize size{};
    return ioctl(stream, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

bool platform_write_console(const char*, std::size_t, int& error)
{
    error = ENOTTY;
    return false;
}
