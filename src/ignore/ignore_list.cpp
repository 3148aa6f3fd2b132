/*
 * Turns ignore lines into patterns, files each pattern's index under one of four shapes, and
 * answers which pattern has the last word on a name. A line becomes at most one pattern, and its
 * shape picks a hash bucket or the glob list. A query first takes the highest index that the
 * buckets give, then tries only the globs above it. This rests on indices being appended in rising
 * order, and on fold_case being set before the first line is added, since texts are folded as they
 * are stored.
 */
#include "ignore_list.h"

#include <algorithm>

namespace {

// Cuts the spaces at the end of a line, but one that a backslash escapes
// and those before it.
std::string_view without_trailing_spaces(std::string_view line)
{
    std::size_t end = 0;  // past the last byte that stays
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ' ') continue;
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        end = i + 1;
    }
    return line.substr(0, end);
}

// Gives the text's size when it holds no glob byte, so a result equal to the size marks a literal
// text.
std::size_t glob_start(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
        if (is_glob_special(text[i])) return i;
    return text.size();
}

std::string folded(std::string_view text, bool fold)
{
    std::string out(text);
    if (fold)
        for (char& c : out) c = static_cast<char>(fold_ascii_case(static_cast<unsigned char>(c)));
    return out;
}

// The last pattern of a bucket, that applies to what the name is.
long last_of(const std::vector<ignore_pattern>& patterns, const std::vector<std::uint32_t>& bucket, bool is_directory)
{
    // Indices rise within a bucket, so the first fit from the back is the latest; a
    // directories_only pattern is passed over for a non-directory, and an earlier one may still
    // apply.
    for (auto i = bucket.rbegin(); i != bucket.rend(); ++i)
        if (is_directory || !patterns[*i].directories_only) return static_cast<long>(*i);
    return -1;
}

long last_in(const ignore_list& list, const pattern_buckets& buckets, std::string_view key, bool is_directory)
{
    if (buckets.empty()) return -1;
    const auto found = buckets.find(key);
    return found == buckets.end() ? -1 : last_of(list.patterns, found->second, is_directory);
}

}  // namespace

void add_ignore_line(ignore_list& list, std::string_view line)
{
    if (line.empty() || line[0] == '#') return;
    line = without_trailing_spaces(line);
    ignore_pattern pattern;
    if (!line.empty() && line[0] == '!') {
        pattern.negative = true;
        line.remove_prefix(1);
    }
    if (!line.empty() && line.back() == '/') {
        pattern.directories_only = true;
        line.remove_suffix(1);
    }
    if (line.empty()) return;  // matches nothing
    // Tested after the trailing slash is gone but before the leading one goes: `build/` stays a
    // name pattern, while `/build` becomes a path pattern with the text `build`.
    pattern.whole_path = line.find('/') != std::string_view::npos;
    if (pattern.whole_path && line[0] == '/') line.remove_prefix(1);
    pattern.text = folded(line, list.fold_case);
    pattern.literal_prefix = glob_start(pattern.text);
    const auto index = static_cast<std::uint32_t>(list.patterns.size());
    const bool literal = pattern.literal_prefix == pattern.text.size();
    if (literal && pattern.whole_path) {
        list.paths[pattern.text].push_back(index);
        list.has_paths = true;
    } else if (literal) {
        list.names[pattern.text].push_back(index);
    } else if (!pattern.whole_path && pattern.text[0] == '*' && glob_start(line.substr(1)) == line.size() - 1) {
        // `*.o` is filed under `.o`; a lone `*` gives the empty suffix of length 0, which any name
        // ends with.
        const std::string suffix = pattern.text.substr(1);
        list.suffixes[suffix].push_back(index);
        // A query does one lookup per length, so `*.o` and `*.a` share the entry 2.
        if (std::find(list.suffix_lengths.begin(), list.suffix_lengths.end(), suffix.size()) ==
            list.suffix_lengths.end())
            list.suffix_lengths.push_back(suffix.size());
    } else {
        // The text is folded already; its bytes match folded names as they are.
        pattern.glob = compile_glob(line, pattern.whole_path, list.fold_case);
        list.globs.push_back(index);
        list.has_paths |= pattern.whole_path;
    }
    // Lands at the position read into index above, so nothing else may be appended in between.
    list.patterns.push_back(std::move(pattern));
}

void add_ignore_text(ignore_list& list, std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        add_ignore_line(list, line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

// With `*.log` as pattern 0 and `!keep.log` as pattern 1, `keep.log` finds 1 among the names and 0
// among the suffixes, and gets 1. The caller must look at that pattern's negative flag itself.
long last_matching_pattern(const ignore_list& list, std::string_view name, std::string_view path, bool is_directory)
{
    long last = last_in(list, list.names, name, is_directory);
    for (const std::size_t length : list.suffix_lengths)
        if (name.size() >= length)
            last = std::max(last, last_in(list, list.suffixes, name.substr(name.size() - length), is_directory));
    if (list.has_paths) last = std::max(last, last_in(list, list.paths, path, is_directory));
    // Going down from the latest glob, the first match is final, and the scan ends once an index
    // is below what the buckets found.
    for (auto i = list.globs.rbegin(); i != list.globs.rend() && static_cast<long>(*i) > last; ++i) {
        const ignore_pattern& pattern = list.patterns[*i];
        if (pattern.directories_only && !is_directory) continue;
        const std::string_view text = pattern.whole_path ? path : name;
        // A cheap comparison that spares the glob matcher; a text shorter than the prefix compares
        // unequal too.
        if (text.compare(0, pattern.literal_prefix, pattern.text, 0, pattern.literal_prefix) != 0) continue;
        if (glob_matches(pattern.glob, text)) return static_cast<long>(*i);
    }
    return last;
}
