// Preloaded into a run of the program to make opens and read buffers fail on
// cue. The setting TALLYX_TEST_OPEN_FAULT is "name:what:times": the opens of a
// file of that bare name ("*": any), or of "." while the working directory
// has that name, fail with what (EMFILE, ENFILE, EACCES, ENOMEM, or EIO
// for "EIOopen") the first times times (0: always); with what "vanish", the file is removed just before it is opened;
// with "fifo", "directory" or "devzero" it is replaced just before it is
// opened by a named pipe, a directory or a link to /dev/zero; with
// "fifowriter" by a named pipe that this process holds open for writing
// and never writes to, with "fifodata" by one that holds a few lines
// besides; with "swap" by a pipe that holds 64 KiB of lines and a writer,
// the file itself set aside, and put back under its name as soon as the
// name is asked what it is (fstatat): what a process swapping a device in
// and out under the name does to a reader that asks the name; with "EIO" the
// first read of the listing of a directory of that name fails with EIO, with
// "EIO2" a later read of it (after its names, where it has few), with
// "EIOslow" the first read after a pause of a millisecond; with
// "count", nothing fails; with "slow", the open waits 1.5 s first; with
// "hold", an open of a directory of that name made by a thread other than
// the process's first (a counting thread listing it ahead) waits until the
// process writes to its standard output, or 10 s at most (logged "hold",
// then "released" or "held on"). TALLYX_TEST_FAILING_BUFFER=n makes the n-th
// allocation of a read buffer (128 KiB, page-aligned) fail as an allocation
// fails, through the new-handler; n+ fails that one
// and every one after it. TALLYX_TEST_FAILING_SUBMITS=n makes the n-th
// submit of any ring in the process fail with EIO without reaching the
// kernel, n+ that one and every one after it, and "more" the first submit
// that carries a read further into a file; with a k after it ("3k",
// "30+k"), a failing submit hands its requests to the kernel first, as a
// submit whose wait fails does; with an h after that ("30+kh"), one read
// among them is sent to a pipe that nobody writes to, which the kernel then
// holds for as long as the ring lives: a read of a file system that does not
// answer (logged "held-read"); the n-th is then of the submits that carry a
// read. Each fault (each
// counted open) writes a line to the file that TALLYX_TEST_FAULT_LOG names,
// TALLYX_TEST_SHORT_READS=1 cuts every read of a regular file to half of what
// it asks (rounded up), on the blocking calls, on the ring and on a file
// the ring lends alike (logged once, "short"),
// so that a test can tell that it happened. TALLYX_TEST_FAILING_LOCK=1
// makes every lock of a mutex (pthread_mutex_lock) fail with EINVAL, logged
// once ("lock"): a failure that the program has no path for.
//
// Opens that go through an io_uring are reached where the program hands its
// requests to the kernel (io_uring_submit and io_uring_submit_and_wait of
// liburing): an open of the named file is logged as "ring-open", a vanishing
// file is removed there, and a failing one is sent to a name that does not
// exist, its completion then given the error in place of ENOENT before the
// program sees it. This holds where completions are posted only while the
// program waits for them in those calls, as on a ring whose task work is
// deferred to its waits; the program reads completions without entering the
// kernel.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#ifdef TALLYX_RING_FAULTS
#include <liburing.h>
#endif

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// What takes the file's place, for the faults that replace it.
enum replacement {
    NO_REPLACEMENT,
    BY_FIFO,
    BY_FIFO_WITH_WRITER,
    BY_FIFO_WITH_DATA,
    BY_SWAPPED_FIFO,
    BY_DIRECTORY,
    BY_DEVICE_LINK
};

struct fault {
    std::string name;
    int error = 0;  // 0: vanish or replace
    replacement replaced_by = NO_REPLACEMENT;
    int listing_read = 0;  // 1: the first read of a listing fails, 2: a later one
    bool slow = false;
    bool held = false;       // a counting thread's open of the directory waits for the output
    bool slow_read = false;  // a failing read of a listing pauses first
    int times = 0;
    bool valid = false;
};

const fault& the_fault()
{
    static const fault parsed = [] {
        fault f;
        const char* text = std::getenv("TALLYX_TEST_OPEN_FAULT");
        if (!text) return f;
        const std::string setting = text;
        const std::size_t first = setting.find(':'), second = setting.rfind(':');
        if (first == std::string::npos || second == first) return f;
        f.name = setting.substr(0, first);
        const std::string what = setting.substr(first + 1, second - first - 1);
        f.times = std::atoi(setting.c_str() + second + 1);
        if (what == "EMFILE")
            f.error = EMFILE;
        else if (what == "ENFILE")
            f.error = ENFILE;
        else if (what == "EIOopen")
            f.error = EIO;
        else if (what == "EACCES")
            f.error = EACCES;
        else if (what == "ENOMEM")
            f.error = ENOMEM;
        else if (what == "count")
            f.error = -1;
        else if (what == "EIO")
            f.listing_read = 1;
        else if (what == "EIO2")
            f.listing_read = 2;
        else if (what == "EIOslow")
            f.listing_read = 1, f.slow_read = true;
        else if (what == "slow")
            f.slow = true;
        else if (what == "hold")
            f.held = true;
        else if (what == "fifo")
            f.replaced_by = BY_FIFO;
        else if (what == "fifowriter")
            f.replaced_by = BY_FIFO_WITH_WRITER;
        else if (what == "fifodata")
            f.replaced_by = BY_FIFO_WITH_DATA;
        else if (what == "swap")
            f.replaced_by = BY_SWAPPED_FIFO;
        else if (what == "directory")
            f.replaced_by = BY_DIRECTORY;
        else if (what == "devzero")
            f.replaced_by = BY_DEVICE_LINK;
        else if (what != "vanish")
            return f;
        f.valid = true;
        return f;
    }();
    return parsed;
}

std::atomic<int> faults_so_far{0};

void log_fault(const char* what)
{
    if (const char* log = std::getenv("TALLYX_TEST_FAULT_LOG")) {
        if (FILE* file = std::fopen(log, "a")) {
            std::fprintf(file, "%s %s\n", what, the_fault().name.c_str());
            std::fclose(file);
        }
    }
}

bool names_the_fault(int directory, const char* path)
{
    const fault& f = the_fault();
    if (!f.valid || !path) return false;
    if (std::strcmp(path, ".") == 0) {
        char here[PATH_MAX];
        if (directory != AT_FDCWD || !getcwd(here, sizeof here)) return false;
        const char* base = std::strrchr(here, '/');
        return base && f.name == base + 1;
    }
    if (f.name == "*") return true;
    const char* base = std::strrchr(path, '/');
    return f.name == (base ? base + 1 : path);
}

using openat_call = int (*)(int, const char*, int, ...);

int real_openat(int directory, const char* path, int flags, mode_t mode)
{
    static const openat_call next = reinterpret_cast<openat_call>(dlsym(RTLD_NEXT, "openat"));
    return next(directory, path, flags, mode);
}

// Where a swapped file is set aside: a hidden name beside it.
std::string aside_name(const char* path) { return std::string(path) + ".tallyx-aside"; }

// A named pipe at path, held open for writing by this process for ever, with bytes written into it.
void make_held_fifo(int directory, const char* path, std::size_t bytes)
{
    if (mkfifoat(directory, path, 0644) != 0) return;
    const int writer = real_openat(directory, path, O_RDWR | O_NONBLOCK | O_CLOEXEC, 0);
    if (writer < 0) return;
    std::string lines;
    while (lines.size() < bytes) lines += "int in_the_pipe;\n";
    lines.resize(bytes);
    std::size_t written = 0;
    while (written < lines.size()) {
        const ssize_t count = write(writer, lines.data() + written, lines.size() - written);
        if (count <= 0) break;
        written += static_cast<std::size_t>(count);
    }
}

// True when this open is to fail; errno is then set. A vanishing file is removed here.
bool inject(int directory, const char* path)
{
    if (!names_the_fault(directory, path)) return false;
    const fault& f = the_fault();
    if (f.listing_read || f.held) return false;  // a fault of listings, or one that holds an open only
    if (f.slow) {
        log_fault("slow");
        usleep(1500 * 1000);
        return false;
    }
    if (f.error == -1) {
        log_fault("open");
        return false;
    }
    if (f.error == 0 && f.replaced_by != NO_REPLACEMENT) {
        struct stat status;
        const bool replaced = fstatat(directory, path, &status, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(status.st_mode);
        if (!replaced && f.replaced_by == BY_SWAPPED_FIFO) {
            if (renameat(directory, path, directory, aside_name(path).c_str()) == 0) {
                make_held_fifo(directory, path, 64 * 1024);
                log_fault("replace");
            }
            return false;
        }
        if (!replaced && unlinkat(directory, path, 0) == 0) {  // once: a second open finds it replaced already
            if (f.replaced_by == BY_FIFO) mkfifoat(directory, path, 0644);
            if (f.replaced_by == BY_FIFO_WITH_WRITER) make_held_fifo(directory, path, 0);
            if (f.replaced_by == BY_FIFO_WITH_DATA) make_held_fifo(directory, path, 100);
            if (f.replaced_by == BY_DIRECTORY) mkdirat(directory, path, 0755);
            if (f.replaced_by == BY_DEVICE_LINK) symlinkat("/dev/zero", directory, path);
            log_fault("replace");
        }
        return false;
    }
    if (f.error == 0) {
        unlinkat(directory, path, 0);
        log_fault("vanish");
        return false;
    }
    if (f.times != 0 && faults_so_far.fetch_add(1) >= f.times) return false;
    log_fault(f.error == EMFILE   ? "EMFILE"
              : f.error == ENFILE ? "ENFILE"
              : f.error == EIO    ? "EIOopen"
              : f.error == EACCES ? "EACCES"
                                  : "ENOMEM");
    errno = f.error;
    return true;
}

// Set at the process's first write to its standard output.
std::atomic<bool> output_written{false};

// A counting thread's open of the named directory waits for the output:
// until the walk has written its report, which it can only once it has
// every file counted.
void hold_until_output(int directory, const char* path, int flags)
{
    const fault& f = the_fault();
    if (!f.held || !(flags & O_DIRECTORY) || !names_the_fault(directory, path)) return;
    if (static_cast<pid_t>(syscall(SYS_gettid)) == getpid()) return;
    log_fault("hold");
    for (int waited_ms = 0; waited_ms < 10000 && !output_written.load(); ++waited_ms) usleep(1000);
    log_fault(output_written.load() ? "released" : "held on");
}

int open_unless_failing(int directory, const char* path, int flags, mode_t mode)
{
    hold_until_output(directory, path, flags);
    if (inject(directory, path)) return -1;
    return real_openat(directory, path, flags, mode);
}

// Whether this read of a directory's entries is to fail: the directory has
// the fault's name, and the read is the first of its listing (at position 0)
// or a later one, as the fault says. errno is then set.
bool listing_read_fails(int descriptor)
{
    const fault& f = the_fault();
    if (!f.valid || !f.listing_read) return false;
    char link[64], path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const ssize_t size = readlink(link, path, sizeof path - 1);
    if (size <= 0) return false;
    path[size] = '\0';
    const char* base = std::strrchr(path, '/');
    if (f.name != (base ? base + 1 : path)) return false;
    const bool first = lseek(descriptor, 0, SEEK_CUR) == 0;
    if (first != (f.listing_read == 1)) return false;
    if (f.times != 0 && faults_so_far.fetch_add(1) >= f.times) return false;
    log_fault("EIO");
    if (f.slow_read) usleep(1000);  // so that the walk comes while a lister's read is failing
    errno = EIO;
    return true;
}

// A swapped file is put back under its name, over the pipe, when the name is asked what it is.
void put_back_swapped(int directory, const char* path)
{
    const fault& f = the_fault();
    if (f.replaced_by != BY_SWAPPED_FIFO || !names_the_fault(directory, path)) return;
    if (renameat(directory, aside_name(path).c_str(), directory, path) == 0) log_fault("put-back");
}

bool short_reads() { return std::getenv("TALLYX_TEST_SHORT_READS") != nullptr; }

void log_short_read_once()
{
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true)) log_fault("short");
}

// What a read of a descriptor may give: half of what it asks, of a regular
// file outside the system's own file systems.
std::size_t read_size(int descriptor, std::size_t asked)
{
    if (!short_reads() || asked < 2) return asked;
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return asked;
    char link[64], path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const ssize_t size = readlink(link, path, sizeof path - 1);
    if (size <= 0) return asked;
    path[size] = '\0';
    if (std::strncmp(path, "/proc/", 6) == 0 || std::strncmp(path, "/sys/", 5) == 0) return asked;
    log_short_read_once();
    return (asked + 1) / 2;
}

#ifdef TALLYX_RING_FAULTS

// Cuts the reads queued and not yet handed to the kernel to half of what they ask.
void shorten_queued_reads(io_uring* ring)
{
    if (!short_reads()) return;
    const unsigned mask = *ring->sq.kring_mask;
    for (unsigned at = ring->sq.sqe_head; at != ring->sq.sqe_tail; ++at) {
        io_uring_sqe& request = ring->sq.sqes[at & mask];
        if (request.opcode != IORING_OP_READ || request.len < 2) continue;
        request.len = (request.len + 1) / 2;
        log_short_read_once();
    }
}

// Requests sent to a name that does not exist, by ring and request data, with the error their completion is to give.
struct failed_request {
    const io_uring* ring;
    unsigned long long data;
    int error;
};
std::mutex failed_lock;
std::vector<failed_request> failed_requests;

const char* const missing_name = "tallyx-fault: no such name";

// Gives the completions of failed requests their error.
void give_errors(io_uring* ring)
{
    std::lock_guard<std::mutex> held(failed_lock);
    if (failed_requests.empty()) return;
    const unsigned mask = *ring->cq.kring_mask;
    for (unsigned at = *ring->cq.khead; at != *ring->cq.ktail; ++at) {
        io_uring_cqe& completion = ring->cq.cqes[at & mask];
        for (std::size_t i = 0; i < failed_requests.size(); ++i) {
            const failed_request& r = failed_requests[i];
            if (r.ring != ring || r.data != completion.user_data) continue;
            completion.res = -r.error;
            failed_requests.erase(failed_requests.begin() + static_cast<long>(i));
            break;
        }
    }
}

// Looks at the opens queued and not yet handed to the kernel.
void inject_into_queued(io_uring* ring)
{
    const unsigned mask = *ring->sq.kring_mask;
    for (unsigned at = ring->sq.sqe_head; at != ring->sq.sqe_tail; ++at) {
        io_uring_sqe& request = ring->sq.sqes[at & mask];
        if (request.opcode != IORING_OP_OPENAT) continue;
        const char* path = reinterpret_cast<const char*>(request.addr);
        if (!names_the_fault(request.fd, path)) continue;
        log_fault("ring-open");
        if (!inject(request.fd, path)) continue;
        const int error = errno;
        request.addr = reinterpret_cast<unsigned long long>(missing_name);
        std::lock_guard<std::mutex> held(failed_lock);
        failed_requests.push_back({ring, request.user_data, error});
    }
}

template <class call>
call next_call(const char* name)
{
    return reinterpret_cast<call>(dlsym(RTLD_NEXT, name));
}

// Whether a read further into a file waits among the requests not yet handed to the kernel.
bool carries_further_read(const io_uring* ring)
{
    const unsigned mask = *ring->sq.kring_mask;
    for (unsigned at = ring->sq.sqe_head; at != ring->sq.sqe_tail; ++at) {
        const io_uring_sqe& request = ring->sq.sqes[at & mask];
        if (request.opcode == IORING_OP_READ && request.off > 0) return true;
    }
    return false;
}

// Whether a read of any kind waits among the requests not yet handed to the kernel.
bool carries_read(const io_uring* ring)
{
    const unsigned mask = *ring->sq.kring_mask;
    for (unsigned at = ring->sq.sqe_head; at != ring->sq.sqe_tail; ++at)
        if (ring->sq.sqes[at & mask].opcode == IORING_OP_READ) return true;
    return false;
}

// Whether a failing submit hands its requests to the kernel first.
bool failing_submit_hands_over()
{
    static const char* const setting = std::getenv("TALLYX_TEST_FAILING_SUBMITS");
    return setting && std::strchr(setting, 'k');
}

// Whether the kernel is to hold a read of a failing submit's.
bool failing_submit_holds_a_read()
{
    static const char* const setting = std::getenv("TALLYX_TEST_FAILING_SUBMITS");
    return setting && std::strchr(setting, 'h');
}

// Sends the first read queued and not yet handed to the kernel to a pipe
// that this process holds open and never writes to, at the pipe's own
// position, waiting: the kernel holds it until the ring goes.
void hold_a_queued_read(io_uring* ring)
{
    // Made once, whichever thread comes first: several workers' submits may fail at once.
    static const int held_pipe = [] {
        int ends[2] = {-1, -1};
        return pipe2(ends, O_CLOEXEC) == 0 ? ends[0] : -1;
    }();
    if (held_pipe < 0) return;
    const unsigned mask = *ring->sq.kring_mask;
    for (unsigned at = ring->sq.sqe_head; at != ring->sq.sqe_tail; ++at) {
        io_uring_sqe& request = ring->sq.sqes[at & mask];
        if (request.opcode != IORING_OP_READ) continue;
        request.fd = held_pipe;
        request.flags &= static_cast<unsigned char>(~IOSQE_FIXED_FILE);
        request.rw_flags = 0;
        request.off = ~0ULL;
        log_fault("held-read");
        return;
    }
}

// Hands a failing submit's requests to the kernel, where the setting says so.
void hand_over_failing(io_uring* ring, int (*submit)(io_uring*))
{
    if (!failing_submit_hands_over()) return;
    if (failing_submit_holds_a_read()) hold_a_queued_read(ring);
    submit(ring);
}

// Whether this submit is to fail, as TALLYX_TEST_FAILING_SUBMITS says.
bool submit_fails(const io_uring* ring)
{
    static const char* const setting = std::getenv("TALLYX_TEST_FAILING_SUBMITS");
    if (!setting) return false;
    static std::atomic<int> submits{0};
    static std::atomic<bool> failed_further{false};
    bool fails = false;
    if (std::strcmp(setting, "more") == 0) {
        fails = carries_further_read(ring) && !failed_further.exchange(true);
    } else if (failing_submit_holds_a_read() && !carries_read(ring)) {
        // Counted are the submits with a read to hold: one that has none
        // fails only among every submit from the n-th on.
        fails = std::strchr(setting, '+') && submits.load() >= std::atoi(setting);
    } else {
        const int number = submits.fetch_add(1) + 1;
        const int failing = std::atoi(setting);
        fails = number == failing || (std::strchr(setting, '+') && number > failing);
    }
    if (fails) log_fault("submit");
    return fails;
}

#endif

}  // namespace

extern "C" {

// The program reads directory entries with syscall(SYS_getdents64, ...).
long syscall(long number, ...)
{
    va_list arguments;
    va_start(arguments, number);
    long a[6];
    for (long& argument : a) argument = va_arg(arguments, long);
    va_end(arguments);
    static const auto next = reinterpret_cast<long (*)(long, ...)>(dlsym(RTLD_NEXT, "syscall"));
#ifdef SYS_getdents64
    if (number == SYS_getdents64 && listing_read_fails(static_cast<int>(a[0]))) return -1;
#endif
    return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

#ifdef TALLYX_RING_FAULTS

int io_uring_submit(io_uring* ring)
{
    static const auto next = next_call<int (*)(io_uring*)>("io_uring_submit");
    if (submit_fails(ring)) {
        hand_over_failing(ring, next);
        return -EIO;
    }
    give_errors(ring);
    inject_into_queued(ring);
    shorten_queued_reads(ring);
    const int result = next(ring);
    give_errors(ring);
    return result;
}

int io_uring_submit_and_wait(io_uring* ring, unsigned wait_nr)
{
    static const auto next = next_call<int (*)(io_uring*, unsigned)>("io_uring_submit_and_wait");
    if (submit_fails(ring)) {
        static const auto submit = next_call<int (*)(io_uring*)>("io_uring_submit");
        hand_over_failing(ring, submit);
        return -EIO;
    }
    give_errors(ring);
    inject_into_queued(ring);
    shorten_queued_reads(ring);
    const int result = next(ring, wait_nr);
    give_errors(ring);
    return result;
}

#endif

// The mode argument is there only when the flags create a file.
#define TALLYX_MODE_ARGUMENT(flags, mode)                        \
    mode_t mode = 0;                                             \
    if (((flags)&O_CREAT) || ((flags)&O_TMPFILE) == O_TMPFILE) { \
        va_list arguments;                                       \
        va_start(arguments, flags);                              \
        mode = static_cast<mode_t>(va_arg(arguments, int));      \
        va_end(arguments);                                       \
    }

ssize_t read(int descriptor, void* buffer, size_t size)
{
    static const auto next = reinterpret_cast<ssize_t (*)(int, void*, size_t)>(dlsym(RTLD_NEXT, "read"));
    return next(descriptor, buffer, read_size(descriptor, size));
}

// The reads of a file the ring lends (one buffer, never waiting).
ssize_t preadv2(int descriptor, const struct iovec* buffers, int count, off_t offset, int flags)
{
    static const auto next =
        reinterpret_cast<ssize_t (*)(int, const struct iovec*, int, off_t, int)>(dlsym(RTLD_NEXT, "preadv2"));
    if (count != 1) return next(descriptor, buffers, count, offset, flags);
    const struct iovec cut {
        buffers[0].iov_base, read_size(descriptor, buffers[0].iov_len)
    };
    return next(descriptor, &cut, 1, offset, flags);
}

ssize_t write(int descriptor, const void* buffer, size_t size)
{
    static const auto next = reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(dlsym(RTLD_NEXT, "write"));
    if (descriptor == 1 && size > 0) output_written.store(true);
    return next(descriptor, buffer, size);
}

// With TALLYX_TEST_SLOW_FSTAT, what a descriptor is, is asked slowly: a
// ring's answers, each a descriptor lent until it is looked at, pile up.
void pause_before_fstat()
{
    static const bool slow = std::getenv("TALLYX_TEST_SLOW_FSTAT") != nullptr;
    if (slow) usleep(2000);
}

int fstat(int descriptor, struct stat* status)
{
    static const auto next = reinterpret_cast<int (*)(int, struct stat*)>(dlsym(RTLD_NEXT, "fstat"));
    pause_before_fstat();
    return next(descriptor, status);
}

int fstat64(int descriptor, struct stat64* status)
{
    static const auto next = reinterpret_cast<int (*)(int, struct stat64*)>(dlsym(RTLD_NEXT, "fstat64"));
    pause_before_fstat();
    return next(descriptor, status);
}

int fstatat(int directory, const char* path, struct stat* status, int flags)
{
    static const auto next =
        reinterpret_cast<int (*)(int, const char*, struct stat*, int)>(dlsym(RTLD_NEXT, "fstatat"));
    put_back_swapped(directory, path);
    return next(directory, path, status, flags);
}

int fstatat64(int directory, const char* path, struct stat64* status, int flags)
{
    static const auto next =
        reinterpret_cast<int (*)(int, const char*, struct stat64*, int)>(dlsym(RTLD_NEXT, "fstatat64"));
    put_back_swapped(directory, path);
    return next(directory, path, status, flags);
}

int openat(int directory, const char* path, int flags, ...)
{
    TALLYX_MODE_ARGUMENT(flags, mode)
    return open_unless_failing(directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...)
{
    TALLYX_MODE_ARGUMENT(flags, mode)
    return open_unless_failing(directory, path, flags, mode);
}

int open(const char* path, int flags, ...)
{
    TALLYX_MODE_ARGUMENT(flags, mode)
    return open_unless_failing(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    TALLYX_MODE_ARGUMENT(flags, mode)
    return open_unless_failing(AT_FDCWD, path, flags, mode);
}

// operator new(std::size_t, std::align_val_t), which the program's nothrow
// form of it calls: a buffer that fails goes to the new-handler, as a failed
// allocation does, and throws.
void* _ZnwmSt11align_val_t(std::size_t size, std::size_t alignment)
{
    using allocation = void* (*)(std::size_t, std::size_t);
    static const allocation next = reinterpret_cast<allocation>(dlsym(RTLD_NEXT, "_ZnwmSt11align_val_t"));
    static std::atomic<int> buffers{0};
    static const char* const setting = std::getenv("TALLYX_TEST_FAILING_BUFFER");
    static const int failing = setting ? std::atoi(setting) : 0;
    static const bool and_after = setting && std::strchr(setting, '+');
    const int number = size == 128 * 1024 && alignment == 4096 ? buffers.fetch_add(1) + 1 : 0;
    if (number != 0 && (number == failing || (and_after && number > failing))) {
        log_fault("buffer");
        if (const std::new_handler handler = std::get_new_handler()) handler();
        throw std::bad_alloc();
    }
    return next(size, alignment);
}
}

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (std::getenv("TALLYX_TEST_FAILING_LOCK")) {
        static std::atomic<bool> logged{false};
        if (!logged.exchange(true)) log_fault("lock");
        return EINVAL;
    }
    static const auto next = reinterpret_cast<int (*)(pthread_mutex_t*)>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return next(mutex);
}
