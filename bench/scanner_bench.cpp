// The scanner alone on bytes held in memory, against counting the same bytes'
// line ends with memchr: real C++ headers, comment-heavy forms (the two kinds
// of comment in turn, and each alone) and a CR LF form of
// them, string-literal data dense with escapes, each at every vector width,
// and inputs built to make a longest-match scanner rescan.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "scanner/scan_memory.h"
#include "scanner/scan_width.h"

namespace {

// The C++ standard library headers, concatenated (about 13 MB here).
const std::string& cpp_headers()
{
    // Built on the first call and kept, so the benchmarks, which fetch their text ahead of the
    // timing loop, don't time the reading.
    static const std::string text = [] {
        std::string all;
        std::error_code ignored;
        for (const char* root : {"/usr/include/c++"}) {
            // With an error code given, a root that can't be opened yields the end iterator at
            // once, and a failed step ends the walk instead of throwing. Either way the text may
            // be short or empty.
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

// Every line of the headers behind a comment marker: of one kind or the
// other in turn (0), all "//" (1), all "/* */" (2).
std::string commented_headers(int style)
{
    std::string out;
    std::istringstream lines(cpp_headers());
    std::string line;
    bool c_style = style == 2;
    while (std::getline(lines, line)) {
        out += c_style ? "/* " + line + " */\n" : "// " + line + "\n";
        if (style == 0) c_style = !c_style;
    }
    return out;
}

const std::string& comment_heavy()
{
    static const std::string text = commented_headers(0);
    return text;
}

const std::string& cpp_comment_lines()
{
    static const std::string text = commented_headers(1);
    return text;
}

const std::string& c_comment_lines()
{
    static const std::string text = commented_headers(2);
    return text;
}

const std::string& crlf_headers()
{
    static const std::string text = [] {
        std::string out;
        // Room for 5 percent more covers one added CR a line when lines average 20 bytes or more;
        // shorter lines merely cost a reallocation.
        out.reserve(cpp_headers().size() * 105 / 100);
        for (char c : cpp_headers()) {
            if (c == '\n') out += '\r';
            out += c;
        }
        return out;
    }();
    return text;
}

// String-literal data as embedded-resource headers are written: sixteen
// escaped bytes a line, as much text as the headers.
const std::string& escaped_literal_data()
{
    static const std::string text = [] {
        std::string out;
        // A fixed seed gives the same text on each run. It must not be zero, because the xorshift
        // steps below would then yield zero for ever.
        std::uint32_t seed = 2463534242u;
        const char digits[] = "0123456789abcdef";
        // A line is 71 bytes: 5 before the escapes, 16 times 4 for them and 2 after. The text can
        // therefore run past the headers' size by at most 70 bytes.
        while (out.size() < cpp_headers().size()) {
            out += "    \"";
            for (int i = 0; i < 16; ++i) {
                seed ^= seed << 13;
                seed ^= seed >> 17;
                seed ^= seed << 5;
                out += "\\x";
                // The low byte of the seed supplies both digits, low half first: a low byte of
                // 0x3a is written as \xa3.
                out += digits[seed & 15];
                out += digits[(seed >> 4) & 15];
            }
            out += "\"\n";
        }
        return out;
    }();
    return text;
}

constexpr std::size_t pathological_size = 16 << 20;

// Appends whole units, so the result may exceed size by up to one unit less a byte: a head of 5
// bytes with units of 8 ends at 16777221 for 16777216 asked. The unit must not be empty, or the
// loop would not end.
std::string repeat_to_size(std::string head, const std::string& unit, std::size_t size)
{
    while (head.size() < size) head += unit;
    return head;
}

// Returns input number which, 0 to 7, built when first asked for; an empty string marks one not
// yet built. The index is not checked, and the case order must match pathological_names.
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
    // The one byte that isn't a space comes last, so nothing before it tells whether the line is
    // blank.
    case 4: text = repeat_to_size("", " ", pathological_size) + "x"; break;
    case 5: text = repeat_to_size("\"", "abc", pathological_size); break;
    case 6: text = repeat_to_size("/*", "*", pathological_size); break;
    // The unit is two backslashes, an escaped backslash, so the literal stays open to the end of
    // the input.
    case 7: text = repeat_to_size("\"", "\\\\", pathological_size); break;
    }
    return text;
}

const char* const pathological_names[] = {
    "ordinary_code",   "cpp_comment_without_line_end", "cpp_comment_over_lone_crs", "long_segment_after_last_cr",
    "white_space_run", "unterminated_literal",         "asterisks_in_c_comment",    "backslashes_in_literal",
};

// The C, C++ and Java sources of real trees, a text a file as the program
// reads them: the trees named in TALLYX_BENCH_TREES (separated by colons),
// else /usr/include.
std::vector<std::string> tree_roots()
{
    std::vector<std::string> roots;
    const char* named = std::getenv("TALLYX_BENCH_TREES");
    std::string list = named && *named ? named : "/usr/include";
    // Without a further colon, find gives npos and min turns it into the list's size, which makes
    // the last name end there and the loop stop. Empty names are skipped: "a::b" gives a and b,
    // and ":" alone gives no root.
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t colon = std::min(list.find(':', at), list.size());
        if (colon > at) roots.push_back(list.substr(at, colon - at));
        at = colon + 1;
    }
    return roots;
}

// Reads a tree on first use and keeps it. The caller must check which against the number of roots
// first, as real_tree does. A tree without matching files is walked again on each call, since an
// empty list also means not yet read.
const std::vector<std::string>& tree_files(std::size_t which)
{
    static std::vector<std::vector<std::string>> trees(tree_roots().size());
    std::vector<std::string>& files = trees[which];
    if (!files.empty()) return files;
    static const char* const extensions[] = {".c", ".h", ".cc", ".cpp", ".cxx", ".hpp", ".hh", ".hxx", ".java"};
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(tree_roots()[which], ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (!it->is_regular_file(ignored)) continue;
        const std::string extension = it->path().extension().string();
        // The comparison is case-sensitive, so a name ending in .H or .CPP is left out.
        if (std::find(std::begin(extensions), std::end(extensions), extension) == std::end(extensions)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// Counts the lines of a text through a file's scan, as the program does: the
// fast path in its counting form, or the plain path in its place.
long long count_lines(const std::string& text, scan_path path, scan_width width)
{
    const counted_lines counted =
        count_memory(text, 0, path == scan_path::fast ? fast_scanner_for(width) : scan_plain_batch);
    long long lines = 0;
    for (int kind = 1; kind < 10; ++kind) lines += counted.lines.of_kind[kind];
    return lines;
}

// Counts LF bytes, so a last line without one is left out: "a\nb" gives 1. After a final LF the
// remaining length is zero and memchr returns null, which ends the loop.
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

// Time per byte of the text, beside the bytes per second.
void report_bytes(benchmark::State& state, const std::string& text)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    // The library multiplies the value by the iterations, divides by the time and then inverts.
    // For 10,000,000 bytes the value is 0.01; at 5 ms an iteration the rate is 2 a second,
    // inverted 0.5 ns per byte.
    state.counters["ns_per_byte"] =
        benchmark::Counter(static_cast<double>(text.size()) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const std::string& (*const forms[])() = {cpp_headers,          comment_heavy,     crlf_headers,
                                         escaped_literal_data, cpp_comment_lines, c_comment_lines};
const char* const form_names[] = {"headers", "comments", "crlf", "escaped_literals", "cpp_comments", "c_comments"};

// Args: the form, and the vector width (0 portable, 1 SSE2, 2 AVX2).
void fast(benchmark::State& state)
{
    const std::string& text = forms[state.range(0)]();
    const auto width = static_cast<scan_width>(state.range(1));
    // Must come before the scan, as instructions the processor lacks would kill the whole run.
    // SkipWithError doesn't leave the function, hence the return.
    if (!scan_width_runs_here(width)) {
        state.SkipWithError("this processor does not run this width");
        return;
    }
    state.SetLabel(std::string(form_names[state.range(0)]) + "/" + scan_width_name(width));
    for (auto _ : state) benchmark::DoNotOptimize(count_lines(text, scan_path::fast, width));
    report_bytes(state, text);
}

void line_ends_by_memchr(benchmark::State& state)
{
    const std::string& text = forms[state.range(0)]();
    state.SetLabel(form_names[state.range(0)]);
    for (auto _ : state) benchmark::DoNotOptimize(memchr_line_ends(text));
    report_bytes(state, text);
}

void plain(benchmark::State& state)
{
    const std::string& text = forms[state.range(0)]();
    state.SetLabel(form_names[state.range(0)]);
    for (auto _ : state) benchmark::DoNotOptimize(count_lines(text, scan_path::plain, best_scan_width()));
    report_bytes(state, text);
}

// Arg: the tree, by its place in TALLYX_BENCH_TREES; each file scanned on its own.
void real_tree(benchmark::State& state)
{
    const auto which = static_cast<std::size_t>(state.range(0));
    // The registration below asks for places 0 to 3 however many trees are named; places beyond
    // the list are skipped here, before tree_files would index past its end.
    if (which >= tree_roots().size()) {
        state.SkipWithError("no such tree in TALLYX_BENCH_TREES");
        return;
    }
    const std::vector<std::string>& files = tree_files(which);
    std::size_t bytes = 0;
    for (const std::string& file : files) bytes += file.size();
    state.SetLabel(tree_roots()[which] + " (" + std::to_string(files.size()) + " files)");
    for (auto _ : state)
        for (const std::string& file : files)
            benchmark::DoNotOptimize(count_lines(file, scan_path::fast, best_scan_width()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    // The same inverted rate as in report_bytes, taken over the sum of the file sizes.
    state.counters["ns_per_byte"] = benchmark::Counter(
        static_cast<double>(bytes) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void pathological_fast(benchmark::State& s)
{
    const int which = static_cast<int>(s.range(0));
    s.SetLabel(pathological_names[which]);
    const std::string& text = pathological(which);
    for (auto _ : s) benchmark::DoNotOptimize(count_lines(text, scan_path::fast, best_scan_width()));
    report_bytes(s, text);
}

}  // namespace

BENCHMARK(line_ends_by_memchr)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(fast)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(plain)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(pathological_fast)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
BENCHMARK(real_tree)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
