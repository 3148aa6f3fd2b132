// The patterns of one ignore file (or of the exclusions of the run), read
// line by line as git reads them and sorted by shape once, so that a name is
// matched by a lookup for literal names and suffixes, and by the glob only
// for the patterns that need one; the last pattern that matches decides.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "glob_pattern.h"

// Looked up by a view of the name, without making a string of it.
struct text_hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using pattern_buckets = std::unordered_map<std::string, std::vector<std::uint32_t>, text_hash, std::equal_to<>>;

struct ignore_pattern {
    bool negative = false;           // `!`: what it matches is not ignored after all
    bool directories_only = false;   // a trailing `/`
    bool whole_path = false;         // a slash before its end: matched against the path from its file's directory
    std::string text;                // without the `!`, a leading `/` and the trailing `/`
    std::size_t literal_prefix = 0;  // bytes before the first glob byte
    glob_pattern glob;               // for a text with glob bytes
};

struct ignore_list {
    bool fold_case = false;
    std::vector<ignore_pattern> patterns;  // in file order: a later one takes precedence
    // Indices into patterns, ascending, by shape: a name without glob bytes;
    // `*` and a suffix without glob bytes; a path without glob bytes; the rest.
    pattern_buckets names;
    pattern_buckets suffixes;
    std::vector<std::size_t> suffix_lengths;  // the lengths of the suffixes, each once
    pattern_buckets paths;
    std::vector<std::uint32_t> globs;
    bool has_paths = false;  // whether any pattern needs the path, not just the name
};

// Adds one line of an ignore file: nothing for a blank line or a comment
// (`#`); trailing spaces are cut unless a backslash escapes them; `\#` and
// `\!` begin a pattern with those bytes.
void add_ignore_line(ignore_list& list, std::string_view line);

// Adds every line of an ignore file's text: lines end with LF, or CR LF; a
// byte order mark at the start is skipped.
void add_ignore_text(ignore_list& list, std::string_view text);

// The index of the last pattern that matches, or -1: name is the bare name,
// path the path from the list's directory to it (name alone when it is in
// that directory); both folded to lower case where the list folds case.
long last_matching_pattern(const ignore_list& list, std::string_view name, std::string_view path, bool is_directory);
