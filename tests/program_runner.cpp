/*
 * Runs the tallyx command in a forked child under the conditions a test asks for, and hands back
 * what it wrote and how it ended. run_in sets the directory and goes through run_tallyx, which
 * repeats run_tallyx_once when Wine lost the run. A single run readies arguments, pipe and
 * terminal before the fork, applies the settings in the child in a fixed order, then reads, reaps
 * and collects output in the parent. threaded_run and the child share current_thread_count, while
 * TALLYX_TEST_ variables choose the program, its read path and the thread counts. temporary_tree
 * and write_small_files supply input files.
 */
#include "program_runner.h"

#include <fcntl.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/file_ring.h"

#ifdef __linux__
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

// A const at namespace scope would be private to its file; the extern declaration in the included
// header is what lets the tests link to it. The same holds for table_header.
const std::string banner = "tallyx 2.0.1 - counts code, comment, empty and brace lines of C, C++ and Java sources\n\n";

const std::string table_header =
    "   Lines   Code  Commented     (C++/C)  Empty  Brace\n"
    "  ------ ------ ---------- ----------- ------ ------\n";

std::string listing(const std::string& list) { return "Processing files with extensions " + list + "\n\n"; }

namespace {

// As a sandbox that allows no io_uring does: io_uring_setup fails with EPERM,
// every other call goes through. For this process and what it runs.
bool refuse_io_uring_setup()
{
#if defined(__linux__) && defined(__x86_64__) && defined(__NR_io_uring_setup)
    // The last two numbers of a jump say how many instructions to skip when the test holds and
    // when it does not. Another architecture skips 3 and lands on the final ALLOW, since call
    // numbers mean something only for a known architecture. On x86-64, a call other than
    // io_uring_setup skips 1, over the EPERM return to the same ALLOW. Adding an instruction means
    // recounting both jumps.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // The order matters: without PR_SET_NO_NEW_PRIVS the kernel takes a filter only from a process
    // with CAP_SYS_ADMIN, which a run dropped to another user no longer has.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
    return true;  // no io_uring to refuse
#endif
}

std::string read_file(const std::string& path)
{
    // A file that is missing or cannot be opened reads as an empty string, with no error. The
    // fault log relies on this when nothing was logged.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// Lets the tree be removed whatever modes a test left on it.
void make_removable(const std::filesystem::path& root)
{
    std::error_code ignored;
    // The root comes first, because a directory without read and search permission cannot be
    // listed by its owner unless that is root.
    std::filesystem::permissions(root, std::filesystem::perms::owner_all, ignored);
    // The iterator enters a directory when it is incremented, after the loop body has opened up
    // that directory's mode. Changing modes after the walk instead would end it at the first
    // closed directory.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Both is_directory and permissions follow symbolic links, so without the second test a
        // link could change the mode of a directory outside the tree.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, ignored);
    }
}

}  // namespace

bool running_as_root() { return geteuid() == 0; }

namespace {

// Holds what the last threaded_run test set, and 1 before the first. The child reads it when
// settings.threads is 0.
int current_thread_count = 1;

}  // namespace

std::vector<int> suite_thread_counts()
{
    const char* chosen = std::getenv("TALLYX_TEST_THREADS");
    // Text that is not a number gives 0 from atoi, so "4" yields the single count 4, while "0" or
    // "many" falls through to the default three.
    if (chosen && std::atoi(chosen) > 0) return {std::atoi(chosen)};
    return {1, 2, 8};
}

void threaded_run::SetUp() { current_thread_count = GetParam(); }

bool permissions_reach_the_program()
{
    // A native program meets permissions either way: an ordinary user has them already, and root
    // can drop its privileges. Under Wine both root, to change user, and a home for that user are
    // needed.
    return !testing_windows_binary() || (running_as_root() && std::getenv("TALLYX_TEST_WINE_USER_HOME"));
}

bool testing_windows_binary() { return std::getenv("TALLYX_TEST_WINDOWS") != nullptr; }

bool testing_this_build() { return std::getenv("TALLYX_TEST_COMMAND") == nullptr; }

bool ring_reaches_faults()
{
    // The sandbox is put on the child alone, so a ring opened in this process would succeed in
    // spite of TALLYX_TEST_NO_RING; the variable has to be checked by itself.
    if (!testing_this_build() || std::getenv("TALLYX_TEST_NO_RING")) return false;
    // A trial ring, closed at once; what counts is whether the pointer was null. The close comes
    // before that test, so platform_close_file_ring has to accept null.
    platform_file_ring* const ring = platform_open_file_ring(1);
    platform_close_file_ring(ring);
    return ring != nullptr;
}

std::string native_path(const std::string& path)
{
    // For the Windows build "/tmp/t/a.c" becomes "Z:\tmp\t\a.c"; otherwise the path is returned
    // unchanged. The path must be absolute, as the drive is simply put in front.
    if (!testing_windows_binary()) return path;
    std::string windows = "Z:" + path;  // Wine's drive for the root of the file system
    for (char& c : windows)
        if (c == '/') c = '\\';
    return windows;
}

namespace {

// Whether the run takes the preloaded fault library.
bool takes_faults(const run_settings& settings)
{
    // Decides both whether the child preloads the library and whether the parent reads the fault
    // log, so a new kind of fault has to be listed here too.
    return !settings.open_fault.empty() || !settings.failing_buffer.empty() || !settings.failing_submits.empty() ||
           settings.short_reads || settings.failing_lock || settings.slow_fstat;
}

std::vector<std::string> command_words(bool this_build)
{
    std::vector<std::string> words;
    const char* command = this_build ? nullptr : std::getenv("TALLYX_TEST_COMMAND");
    // Words are split at white space with no regard to quotes, so "wine tallyx.exe" gives two
    // words and a path with a space in it would come apart. The first word is what gets executed.
    std::istringstream in(command ? command : TALLYX_BINARY);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::string fold_crlf(const std::string& text)
{
    // Drops a CR only where an LF follows: "a\r\nb\r" becomes "a\nb\r". A lone CR, which returns a
    // terminal to the start of its line, is kept.
    std::string folded;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) folded += text[i];
    return folded;
}

}  // namespace

temporary_tree::temporary_tree()
{
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/tallyx-test-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    // mkdtemp creates the directory with mode 0700; a run dropped to another user could not enter
    // it without this.
    chmod(root_.c_str(), 0755);
}

temporary_tree::~temporary_tree()
{
    make_removable(root_);
    // rm walks by descriptor, so trees deeper than any path limit go too.
    const std::string command = "rm -rf '" + root_ + "'";
    // A failure is reported but not thrown, since an exception leaving a destructor ends the whole
    // test process.
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", root_.c_str());
}

void temporary_tree::write(const std::string& relative, const std::string& contents) const
{
    const std::size_t slash = relative.rfind('/');
    // For "a/b/c.c" this makes a/b under the root; directories that exist already are no error.
    if (slash != std::string::npos) std::filesystem::create_directories(path(relative.substr(0, slash)));
    std::ofstream out(path(relative), std::ios::binary);
    out << contents;
    if (!out) throw std::runtime_error("cannot write " + relative);
}

void temporary_tree::make_directory(const std::string& relative) const
{
    std::filesystem::create_directories(path(relative));
}

namespace {

// Whether the progress line has come: "tallyx: " and a count, unlike the program's messages.
bool progress_shown(const std::string& terminal)
{
    // The text searched for is 8 characters long, so at + 8 is the one after it: "tallyx: 12"
    // counts, "tallyx: cannot" does not. If the digit has not arrived yet the answer is false, and
    // the caller asks again with the longer text after its next read.
    for (std::size_t at = terminal.find("tallyx: "); at != std::string::npos; at = terminal.find("tallyx: ", at + 1))
        if (at + 8 < terminal.size() && terminal[at + 8] >= '0' && terminal[at + 8] <= '9') return true;
    return false;
}

}  // namespace

namespace {

program_result run_tallyx_once(const std::vector<std::string>& arguments, const run_settings& settings)
{
    char capture_pattern[] = "/tmp/tallyx-capture-XXXXXX";
    if (!mkdtemp(capture_pattern)) throw std::runtime_error("mkdtemp failed");
    const std::string capture = capture_pattern;
    const std::string out_path = capture + "/out", err_path = capture + "/err";

    std::vector<std::string> argv_text = command_words(settings.this_build);
    if (settings.unprivileged && running_as_root() && argv_text[0] == TALLYX_BINARY) {
        // The user the run drops to may not reach the build tree (a checkout
        // under /root or a 0700 directory): it runs a copy beside its output.
        const std::string copy = capture + "/tallyx";
        std::filesystem::copy_file(argv_text[0], copy);
        // The capture directory has mode 0700 until here. Search permission is enough to run the
        // copy; the output files are opened before the child gives up root.
        chmod(capture.c_str(), 0755);
        argv_text[0] = copy;
    }
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of argv_text, which must not be changed or resized from
    // here on. execvp needs the null pointer at the end.
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    // A read_lines_then_close of 0 asks for a pipe as well: it is closed with nothing read.
    const bool output_pipe = settings.read_lines_then_close >= 0 || settings.nonblocking_pipe || settings.unread_pipe ||
                             settings.closed_pipe;
    // End 0 is the parent's and end 1 the program's. The close-on-exec flag does not pass to the
    // copy that dup2 makes, so the program keeps its standard output.
    int pipe_ends[2] = {-1, -1};
    if (output_pipe && !settings.output_socket && pipe2(pipe_ends, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    if (output_pipe && settings.output_socket && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipe_ends) != 0)
        throw std::runtime_error("socketpair failed");
    int terminal = -1, terminal_side = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(settings.terminal_columns);
    const bool terminal_wanted = settings.error_to_terminal || settings.output_to_terminal;
    if (terminal_wanted &&
        openpty(&terminal, &terminal_side, nullptr, nullptr, settings.terminal_columns ? &size : nullptr) != 0)
        throw std::runtime_error("openpty failed");
    const pid_t child = fork();
    if (child == 0) {
        const int out = output_pipe ? pipe_ends[1]
                                    : open(settings.output_to_full_device ? "/dev/full" : out_path.c_str(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // O_NONBLOCK belongs to the open file, not the descriptor, so it carries over to the
        // copies dup2 makes below. The parent's ends are open files of their own and stay
        // blocking.
        if (settings.nonblocking_pipe) fcntl(out, F_SETFL, fcntl(out, F_GETFL) | O_NONBLOCK);
        if (settings.nonblocking_terminal) fcntl(terminal_side, F_SETFL, fcntl(terminal_side, F_GETFL) | O_NONBLOCK);
        // An ignored signal stays ignored across execvp, whereas a handler would be reset.
        if (settings.ignore_sigpipe) signal(SIGPIPE, SIG_IGN);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        // Setup failures end the child with a status from 120 to 127, which a test then sees as
        // the run's status; 123 means that execvp itself failed. _exit keeps the child from
        // flushing the output buffers it inherited from the test process and from running its exit
        // handlers.
        if (out < 0 || err < 0 || in < 0) _exit(120);
        dup2(in, 0);
        dup2(settings.output_to_terminal ? terminal_side : out, 1);
        dup2(terminal_wanted ? terminal_side : err, 2);
        // Nothing but the three standard streams reaches the program, so that
        // a limit on descriptors leaves it just what the limit says.
#ifdef SYS_close_range
        if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0)
#endif
            for (int descriptor = 3; descriptor < 4096; ++descriptor) close(descriptor);
        // The read path the suite runs on, unless the test sets one itself.
        if (const char* io = std::getenv("TALLYX_TEST_IO")) setenv("TALLYX_IO", io, 1);
        // Placed after TALLYX_IO so that a test's own value wins. TALLYX_THREADS is set later and
        // overwrites one given here; threads_setting is the way to choose its text.
        for (const auto& [name, value] : settings.environment) setenv(name.c_str(), value.c_str(), 1);
        if (chdir(settings.directory.c_str()) != 0) _exit(121);
        // threads_setting goes first, then a nonzero threads, then the suite's count: with neither
        // set, a test running at 8 passes "8".
        const int threads = settings.threads ? settings.threads : current_thread_count;
        setenv("TALLYX_THREADS",
               settings.threads_setting ? settings.threads_setting->c_str() : std::to_string(threads).c_str(), 1);
        if (settings.processors) {
            cpu_set_t allowed;
            CPU_ZERO(&allowed);
            // A value of 2 allows processors 0 and 1. The program inherits the mask through
            // execvp.
            for (int cpu = 0; cpu < settings.processors; ++cpu) CPU_SET(cpu, &allowed);
            if (sched_setaffinity(0, sizeof allowed, &allowed) != 0) _exit(125);
        }
        if (takes_faults(settings) && (settings.this_build || testing_this_build())) {
#ifdef TALLYX_OPEN_FAULTS
            setenv("LD_PRELOAD", TALLYX_OPEN_FAULTS, 1);
            if (!settings.open_fault.empty()) setenv("TALLYX_TEST_OPEN_FAULT", settings.open_fault.c_str(), 1);
            if (!settings.failing_buffer.empty())
                setenv("TALLYX_TEST_FAILING_BUFFER", settings.failing_buffer.c_str(), 1);
            if (!settings.failing_submits.empty())
                setenv("TALLYX_TEST_FAILING_SUBMITS", settings.failing_submits.c_str(), 1);
            if (settings.short_reads) setenv("TALLYX_TEST_SHORT_READS", "1", 1);
            if (settings.failing_lock) setenv("TALLYX_TEST_FAILING_LOCK", "1", 1);
            if (settings.slow_fstat) setenv("TALLYX_TEST_SLOW_FSTAT", "1", 1);
            setenv("TALLYX_TEST_FAULT_LOG", (capture + "/faults").c_str(), 1);
            // A sanitizer runtime would refuse to come after the preloaded library.
            const char* asan = std::getenv("ASAN_OPTIONS");
            // Appended after a colon, so options already in the environment stay in force.
            setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
#endif
        }
        // Set after the inherited descriptors are closed and before the extra ones are opened, so
        // those count against it: with a limit of 10, the three streams leave room for 7, and an
        // eighth would end the child with 127.
        if (settings.max_descriptors) {
            const rlimit limit = {static_cast<rlim_t>(settings.max_descriptors),
                                  static_cast<rlim_t>(settings.max_descriptors)};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(124);
        }
        // Descriptors handed over open, as a parent that leaves them open hands them over.
        for (int handed = 0; handed < settings.inherited_descriptors; ++handed)
            if (open("/dev/null", O_RDONLY) < 0) _exit(127);
        if (settings.max_memory) {
            const rlimit limit = {static_cast<rlim_t>(settings.max_memory), static_cast<rlim_t>(settings.max_memory)};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        if (settings.unprivileged && geteuid() == 0) {
            // The group has to change first; once setuid has given up root, setgid would be
            // refused.
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(122);
            // Wine runs for that user in a prefix of its own.
            if (const char* home = std::getenv("TALLYX_TEST_WINE_USER_HOME")) {
                setenv("HOME", home, 1);
                setenv("WINEPREFIX", (std::string(home) + "/prefix").c_str(), 1);
            }
        }
        // Set in the child because fork clears a pending alarm, while execvp keeps it. SIGALRM is
        // signal 14, hence the status 128 + 14 = 142.
        alarm(
            static_cast<unsigned>(settings.time_limit_seconds));  // a hung run ends as a failed test, not a hung suite
        // TALLYX_TEST_NO_RING puts every run of the suite in that sandbox.
        const bool refuse = settings.refuse_file_ring || std::getenv("TALLYX_TEST_NO_RING");
        if (refuse && !refuse_io_uring_setup()) _exit(120);
        // A first word without a slash, such as "wine", is looked up in PATH. The call returns
        // only when it fails.
        execvp(argv[0], argv.data());
        _exit(123);
    }
    std::string piped, on_terminal;
    std::size_t resized_at = 0;
    bool reaped = false;  // the run ended where it was waited for to stop
    int wait_status = 0;
    if (settings.closed_pipe) close(pipe_ends[0]);
    if (terminal_wanted) {
        // While the parent held this side open, reading the terminal would block for ever after
        // the run had ended.
        close(terminal_side);
        bool signalled = false, resized = false, stopped = false;
        char block[4096];
        ssize_t count;
        // The run holds the terminal until it ends; then reading fails (EIO).
        for (;;) {
            if (settings.nonblocking_terminal) usleep(static_cast<useconds_t>(settings.slow_reader_ms) * 1000);
            if ((count = read(terminal, block, sizeof block)) <= 0) break;
            on_terminal.append(block, static_cast<std::size_t>(count));
            // The collected text keeps the progress line once it has come, so the flag is what
            // limits the signal to one.
            if (settings.signal_on_progress && !signalled && progress_shown(on_terminal)) {
                kill(child, settings.signal_on_progress);
                signalled = true;
            }
            if (settings.resize_on_progress && !resized && progress_shown(on_terminal)) {
                // The offset is noted and the new width set before the signal goes out, so a
                // program that asks for its width on SIGWINCH gets the new one.
                size.ws_col = static_cast<unsigned short>(settings.resize_on_progress);
                resized_at = on_terminal.size();
                ioctl(terminal, TIOCSWINSZ, &size);
                kill(child, SIGWINCH);
                resized = true;
            }
            if (settings.stop_on_progress && !stopped && progress_shown(on_terminal)) {
                kill(child, SIGTSTP);
                // WUNTRACED makes this return on a stop as well as on an end. If the run ended, it
                // is reaped here and wait_status is final: no SIGCONT may follow and the later
                // waitpid must be skipped, as the process id is no longer the child's.
                waitpid(child, &wait_status, WUNTRACED);  // stopped, with the line erased first
                reaped = !WIFSTOPPED(wait_status);
                usleep(20 * 1000);
                if (!reaped) kill(child, SIGCONT);
                stopped = true;
            }
        }
        close(terminal);
    }
    if (output_pipe) {
        // Without this the parent would itself be a writer, and reads from the pipe would never
        // come to an end.
        close(pipe_ends[1]);
        // End 0 was closed right after the fork; -1 keeps the code below from reading or closing
        // that number again.
        if (settings.closed_pipe) pipe_ends[0] = -1;
        char byte;
        for (int lines = 0; settings.read_lines_then_close >= 0 && lines < settings.read_lines_then_close;) {
            // One byte at a time, so nothing past the last wanted line is taken: for 2 lines of
            // "a\nb\nc\n" the result is "a\nb\n". An earlier end of output stops the loop.
            if (read(pipe_ends[0], &byte, 1) != 1) break;
            piped += byte;
            if (byte == '\n') ++lines;
        }
        if (settings.read_lines_then_close >= 0) {
            usleep(static_cast<useconds_t>(settings.slow_reader_ms) * 1000);
            close(pipe_ends[0]);
            pipe_ends[0] = -1;
        }
    }
    // This slow reading goes on until the output ends, so it has to come before the wait. Without
    // a pause set, the pipe is left to fill up and is read after the run.
    if (settings.nonblocking_pipe && settings.slow_reader_ms > 0 && pipe_ends[0] >= 0) {
        char block[4096];
        ssize_t count;
        do {
            usleep(static_cast<useconds_t>(settings.slow_reader_ms) * 1000);
            count = read(pipe_ends[0], block, sizeof block);
            if (count > 0) piped.append(block, static_cast<std::size_t>(count));
        } while (count > 0);
    }
    // With unread_pipe nobody empties the pipe during this wait, so a program that writes more
    // than it holds blocks until the time limit.
    if (!reaped) waitpid(child, &wait_status, 0);
    if ((settings.nonblocking_pipe || settings.unread_pipe) && pipe_ends[0] >= 0) {
        char block[4096];
        ssize_t count;
        while ((count = read(pipe_ends[0], block, sizeof block)) > 0)
            piped.append(block, static_cast<std::size_t>(count));
        close(pipe_ends[0]);
    }
    program_result result;
    // An exit with 3 gives 3, an end by SIGTERM (15) gives 143.
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    result.out = output_pipe ? piped : settings.output_to_full_device ? std::string() : read_file(out_path);
    result.err = settings.error_to_terminal ? on_terminal : read_file(err_path);
    result.resized_at = resized_at;
    // Both streams came through one terminal and cannot be told apart, so the whole text counts as
    // output, in place of what was assigned above.
    if (settings.output_to_terminal) {
        result.out = fold_crlf(on_terminal);
        result.err.clear();
    }
    // Has to be read before the capture directory is removed below.
    if (takes_faults(settings)) result.fault_log = read_file(capture + "/faults");
    if (testing_windows_binary()) {
        result.out = fold_crlf(result.out);
        result.err = fold_crlf(result.err);
    }
    std::error_code ignored;
    std::filesystem::remove_all(capture, ignored);
    return result;
}

// Wine now and then loses a run before the program does anything: it ends
// with status 1 and nothing written (a MinGW program that only returns 0
// does so about twice in 4,000 runs here), or Wine writes a line of its own
// to standard error ("wine client error:..."). tallyx never ends with status
// 1 and never writes that line, so such a run is Wine's, and is run again.
bool lost_by_wine(const program_result& result)
{
    // rfind from position 0 can match only at the start, so this tests for a prefix.
    if (result.err.rfind("wine client error", 0) == 0) return true;
    return result.status == 1 && result.out.empty() && result.err.empty();
}

}  // namespace

program_result run_tallyx(const std::vector<std::string>& arguments, const run_settings& settings)
{
    program_result result = run_tallyx_once(arguments, settings);
    // Three runs at most; if the third is lost too, its result is returned as it stands.
    for (int again = 0; again < 2 && testing_windows_binary() && lost_by_wine(result); ++again)
        result = run_tallyx_once(arguments, settings);
    return result;
}

program_result run_in(const std::string& directory, const std::vector<std::string>& arguments, run_settings settings)
{
    // The settings came by value, so the caller's own are unchanged.
    settings.directory = directory;
    return run_tallyx(arguments, settings);
}

void write_small_files(const temporary_tree& tree, const std::vector<std::string>& directories, int files)
{
    for (const std::string& directory : directories)
        if (!directory.empty()) tree.make_directory(directory);
    for (int f = 0; f < files; ++f) {
        // The remainder deals the files out in turn: 5 files over "" and "a" put f0, f2 and f4 in
        // the root, f1 and f3 in a. With files to write, the list must name at least one
        // directory.
        const std::string& directory = directories[static_cast<std::size_t>(f) % directories.size()];
        tree.write(
            (directory.empty() ? std::string() : directory + "/").append("f").append(std::to_string(f)).append(".c"),
            "int x;\n// y\n\n");
    }
}
