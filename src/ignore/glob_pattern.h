// A glob of an ignore file, compiled once and matched against names and
// paths: `*`, `?`, bracket expressions (ranges, negation, character
// classes, escapes) and, in a path, `**` as a whole part for any number of
// directories. Matching takes time bounded by the product of the pattern's
// and the text's lengths, never more, whatever the pattern: runs of `*` are
// one, and a text too short for the pattern is refused before any step.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class glob_atom_kind : std::uint8_t {
    BYTE,      // this byte
    ANY_BYTE,  // `?`
    BYTE_SET,  // a bracket expression
    STAR,      // `*`: any bytes, within one part of a path
};

struct glob_atom {
    glob_atom_kind kind;
    unsigned char byte = 0;  // BYTE
    std::uint32_t set = 0;   // BYTE_SET: its index among the pattern's sets
};

// One part of a path between slashes, or all of a name.
struct glob_part {
    bool any_directories = false;  // `**` alone: no part, or any number of them
    std::vector<glob_atom> atoms;
    std::size_t fixed_bytes = 0;  // atoms that take exactly one byte each
    bool has_star = false;
};

struct glob_pattern {
    bool valid = true;        // false: it can match nothing (an open bracket, a trailing backslash, an unknown class)
    bool fold_case = false;   // ASCII letters match either case
    bool whole_path = false;  // matched against a path, part by part; else against a name
    std::vector<glob_part> parts;
    std::vector<std::bitset<256>> sets;
    std::size_t fixed_parts = 0;  // parts that take exactly one part of a path each
};

// Compiles a glob. In a path (whole_path), the pattern's slashes part it as
// the text's slashes do, and `*`, `?` and brackets never match a slash; a
// name has no slash, and the pattern is one part.
glob_pattern compile_glob(std::string_view text, bool whole_path, bool fold_case);

// Whether a name matches a one-part glob, or a path (parts joined by '/',
// none empty) a whole-path glob.
bool glob_matches(const glob_pattern& pattern, std::string_view text);

// Whether a byte is one that a glob gives a meaning: `*`, `?`, `[`, `\`.
inline bool is_glob_special(char c) { return c == '*' || c == '?' || c == '[' || c == '\\'; }

inline unsigned char fold_ascii_case(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
