// The scanner alone on bytes held in memory, against counting the same bytes'
// line ends with memchr: real C++ headers, a comment-heavy and a CR LF form of
// them, and inputs built to make a longest-match scanner rescan.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "scanner/line_tokens.h"
#include "scanner/scan_memory.h"

namespace {

// The C++ standard library headers, concatenated (about 13 MB here).
const std::string& cpp_headers()
{
    static const std::string text = [] {
        std::string all;
        std::error_code ignored;
        for (const char* root : {"/usr/include/c++"}) {
            for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
                 it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
                if (!it->is_regular_file(ignored)) continue;
                std::ifstream in(it->path(), std::ios::binary);
                all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        }
        if (all.empty()) {  // no headers on this machine: a synthetic stand-in
            for (int i = 0; i < 200000; ++i) all += "    int value = compute(a, \"text\", 'c'); // note\n";
        }
        return all;
    }();
    return text;
}

// Every line of the headers behind a comment marker of one kind or the other.
const std::string& comment_heavy()
{
    static const std::string text = [] {
        std::string out;
        std::istringstream lines(cpp_headers());
        std::string line;
        bool c_style = false;
        while (std::getline(lines, line)) {
            out += c_style ? "/* " + line + " */\n" : "// " + line + "\n";
            c_style = !c_style;
        }
        return out;
    }();
    return text;
}

const std::string& crlf_headers()
{
    static const std::string text = [] {
        std::string out;
        out.reserve(cpp_headers().size() * 105 / 100);
        for (char c : cpp_headers()) {
            if (c == '\n') out += '\r';
            out += c;
        }
        return out;
    }();
    return text;
}

constexpr std::size_t pathological_size = 16 << 20;

std::string repeat_to_size(std::string head, const std::string& unit, std::size_t size)
{
    while (head.size() < size) head += unit;
    return head;
}

const std::string& pathological(int which)
{
    static std::string inputs[8];
    std::string& text = inputs[which];
    if (!text.empty()) return text;
    switch (which) {
    case 0: text = repeat_to_size("", "    x = y + z; // sum\n", pathological_size); break;
    case 1: text = repeat_to_size("//", "abcdefgh", pathological_size); break;
    case 2: text = repeat_to_size("// a\r", "code();\r", pathological_size); break;
    case 3: text = repeat_to_size("// a\r", "x", pathological_size); break;
    case 4: text = repeat_to_size("", " ", pathological_size) + "x"; break;
    case 5: text = repeat_to_size("\"", "abc", pathological_size); break;
    case 6: text = repeat_to_size("/*", "*", pathological_size); break;
    case 7: text = repeat_to_size("\"", "\\\\", pathological_size); break;
    }
    return text;
}

const char* const pathological_names[] = {
    "ordinary_code",   "cpp_comment_without_line_end", "cpp_comment_over_lone_crs", "long_segment_after_last_cr",
    "white_space_run", "unterminated_literal",         "asterisks_in_c_comment",    "backslashes_in_literal",
};

// Counts the lines of a text as the program does, through the one scan driver.
template <scan_path path>
long long count_lines(const std::string& text)
{
    memory_blocks blocks = make_memory_blocks(text);
    scan_driver driver = make_scan_driver(memory_source(blocks), path);
    long long lines = 0;
    for (;;) {
        const int entry = next_scan_entry(driver);
        if (entry > 0) {
            lines += line_kind(entry) != 0;
            if (is_end_token(entry)) return lines;
        }
    }
}

long long count_lines_plain(const std::string& text) { return count_lines<scan_path::plain>(text); }
long long count_lines_fast(const std::string& text) { return count_lines<scan_path::fast>(text); }

long long memchr_line_ends(const std::string& text)
{
    const char* at = text.data();
    const char* end = at + text.size();
    long long lines = 0;
    while ((at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at))))) {
        ++lines;
        ++at;
    }
    return lines;
}

template <long long (*count)(const std::string&)>
void run(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) benchmark::DoNotOptimize(count(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void headers_memchr(benchmark::State& s) { run<memchr_line_ends>(s, cpp_headers()); }
void headers_fast(benchmark::State& s) { run<count_lines_fast>(s, cpp_headers()); }
void headers_plain(benchmark::State& s) { run<count_lines_plain>(s, cpp_headers()); }
void comment_heavy_fast(benchmark::State& s) { run<count_lines_fast>(s, comment_heavy()); }
void crlf_fast(benchmark::State& s) { run<count_lines_fast>(s, crlf_headers()); }
void pathological_fast(benchmark::State& s)
{
    const int which = static_cast<int>(s.range(0));
    s.SetLabel(pathological_names[which]);
    run<count_lines_fast>(s, pathological(which));
}

}  // namespace

BENCHMARK(headers_memchr)->Unit(benchmark::kMillisecond);
BENCHMARK(headers_fast)->Unit(benchmark::kMillisecond);
BENCHMARK(headers_plain)->Unit(benchmark::kMillisecond);
BENCHMARK(comment_heavy_fast)->Unit(benchmark::kMillisecond);
BENCHMARK(crlf_fast)->Unit(benchmark::kMillisecond);
BENCHMARK(pathological_fast)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
