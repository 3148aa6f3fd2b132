#include "glob_pattern.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

// The classes a bracket expression may name, `[:name:]`, of ASCII bytes.
constexpr std::string_view class_names[] = {"alnum", "alpha", "blank", "cntrl", "digit", "graph",
                                            "lower", "print", "punct", "space", "upper", "xdigit"};

bool in_class(std::size_t which, unsigned char c)
{
    const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z', digit = c >= '0' && c <= '9';
    const bool graph = c >= 33 && c <= 126;
    switch (which) {
    case 0: return upper || lower || digit;
    case 1: return upper || lower;
    case 2: return c == ' ' || c == '\t';
    case 3: return c < 32 || c == 127;
    case 4: return digit;
    case 5: return graph;
    case 6: return lower;
    case 7: return graph || c == ' ';
    case 8: return graph && !upper && !lower && !digit;
    case 9: return c == ' ' || (c >= '\t' && c <= '\r');
    case 10: return upper;
    default: return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
}

// Reads the bracket expression that opens at text[at] into set; the place
// past its closing bracket, or npos when it is not closed or names an
// unknown class. Its first member may be ']', a '-' between two members is
// a range, and `[:name:]` a class. Folding case, a letter's other case is
// a member with it, before a negation takes the rest.
std::size_t read_bracket(std::string_view text, std::size_t at, bool fold_case, std::bitset<256>& set)
{
    constexpr std::size_t none = std::string_view::npos;
    std::size_t i = at + 1;
    bool negated = false;
    if (i < text.size() && (text[i] == '!' || text[i] == '^')) {
        negated = true;
        ++i;
    }
    int previous = -1;  // the member before, that a '-' may make a range from
    for (bool first = true;; first = false) {
        if (i >= text.size()) return none;
        auto c = static_cast<unsigned char>(text[i]);
        if (c == ']' && !first) {
            ++i;
            break;
        }
        if (c == '\\') {
            if (++i >= text.size()) return none;
            c = static_cast<unsigned char>(text[i++]);
            set.set(c);
            previous = c;
        } else if (c == '-' && previous >= 0 && i + 1 < text.size() && text[i + 1] != ']') {
            ++i;
            auto last = static_cast<unsigned char>(text[i]);
            if (last == '\\') {
                if (++i >= text.size()) return none;
                last = static_cast<unsigned char>(text[i]);
            }
            ++i;
            for (int b = previous; b <= last; ++b) set.set(static_cast<std::size_t>(b));
            previous = -1;
        } else if (c == '[' && i + 1 < text.size() && text[i + 1] == ':') {
            const std::size_t close = text.find(']', i + 2);
            if (close == none) return none;
            if (close >= i + 3 && text[close - 1] == ':') {
                const std::string_view name = text.substr(i + 2, close - 1 - (i + 2));
                const std::size_t which = static_cast<std::size_t>(
                    std::find(std::begin(class_names), std::end(class_names), name) - std::begin(class_names));
                if (which == std::size(class_names)) return none;
                for (int b = 0; b < 256; ++b)
                    if (in_class(which, static_cast<unsigned char>(b))) set.set(static_cast<std::size_t>(b));
                previous = -1;
                i = close + 1;
            } else {  // no ":]": the '[' is a member like any other
                set.set('[');
                previous = '[';
                ++i;
            }
        } else {
            set.set(c);
            previous = c;
            ++i;
        }
    }
    if (fold_case)
        for (std::size_t lower = 'a'; lower <= 'z'; ++lower)
            if (set.test(lower) || set.test(lower - 32)) {
                set.set(lower);
                set.set(lower - 32);
            }
    if (negated) set.flip();
    set.reset('/');
    return i;
}

// Compiles one part (or a whole name) into its atoms; false when it can match nothing.
bool compile_part(std::string_view text, glob_pattern& pattern, glob_part& part)
{
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '*') {
            while (i < text.size() && text[i] == '*') ++i;
            part.atoms.push_back({glob_atom_kind::STAR});
            part.has_star = true;
            continue;
        }
        ++part.fixed_bytes;
        if (c == '?') {
            part.atoms.push_back({glob_atom_kind::ANY_BYTE});
            ++i;
        } else if (c == '[') {
            std::bitset<256> set;
            const std::size_t past = read_bracket(text, i, pattern.fold_case, set);
            if (past == std::string_view::npos) return false;
            part.atoms.push_back({glob_atom_kind::BYTE_SET, 0, static_cast<std::uint32_t>(pattern.sets.size())});
            pattern.sets.push_back(set);
            i = past;
        } else {
            unsigned char byte = static_cast<unsigned char>(c);
            if (c == '\\') {
                if (i + 1 >= text.size()) return false;  // a trailing backslash escapes nothing
                byte = static_cast<unsigned char>(text[++i]);
            }
            if (pattern.fold_case) byte = fold_ascii_case(byte);
            part.atoms.push_back({glob_atom_kind::BYTE, byte});
            ++i;
        }
    }
    return true;
}

bool atom_matches(const glob_pattern& pattern, const glob_atom& atom, unsigned char c)
{
    switch (atom.kind) {
    case glob_atom_kind::BYTE: return (pattern.fold_case ? fold_ascii_case(c) : c) == atom.byte;
    case glob_atom_kind::ANY_BYTE: return c != '/';
    case glob_atom_kind::BYTE_SET: return pattern.sets[atom.set].test(c);
    case glob_atom_kind::STAR: return false;
    }
    return false;
}

// One part against one name: stars take as little as they can, and the
// last star seen takes one byte more whenever what follows it fails, which
// finds a match wherever there is one (no earlier star need ever take more).
bool part_matches(const glob_pattern& pattern, const glob_part& part, std::string_view text)
{
    if (text.size() < part.fixed_bytes || (!part.has_star && text.size() != part.fixed_bytes)) return false;
    const std::vector<glob_atom>& atoms = part.atoms;
    std::size_t p = 0, t = 0, star = atoms.size(), star_text = 0;
    while (t < text.size()) {
        if (p < atoms.size() && atoms[p].kind == glob_atom_kind::STAR) {
            star = p++;
            star_text = t;
        } else if (p < atoms.size() && atom_matches(pattern, atoms[p], static_cast<unsigned char>(text[t]))) {
            ++p;
            ++t;
        } else if (star < atoms.size()) {
            p = star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    while (p < atoms.size() && atoms[p].kind == glob_atom_kind::STAR) ++p;
    return p == atoms.size();
}

// The parts of a path, split at its slashes; up to 64 without allocating.
struct path_parts {
    std::array<std::string_view, 64> few;
    std::vector<std::string_view> many;
    std::size_t count = 0;

    explicit path_parts(std::string_view path)
    {
        for (std::size_t at = 0;;) {
            const std::size_t slash = path.find('/', at);
            add(path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at));
            if (slash == std::string_view::npos) break;
            at = slash + 1;
        }
    }
    void add(std::string_view part)
    {
        if (count < few.size()) {
            few[count++] = part;
            return;
        }
        if (many.empty()) many.assign(few.begin(), few.end());
        many.push_back(part);
        ++count;
    }
    std::string_view operator[](std::size_t i) const { return many.empty() ? few[i] : many[i]; }
};

}  // namespace

glob_pattern compile_glob(std::string_view text, bool whole_path, bool fold_case)
{
    glob_pattern pattern;
    pattern.fold_case = fold_case;
    pattern.whole_path = whole_path;
    for (std::size_t at = 0;;) {
        std::size_t slash = whole_path ? text.find('/', at) : std::string_view::npos;
        const std::string_view piece = text.substr(at, slash == std::string_view::npos ? slash : slash - at);
        glob_part part;
        if (whole_path && piece.size() >= 2 && piece.find_first_not_of('*') == std::string_view::npos) {
            part.any_directories = true;
        } else if (!compile_part(piece, pattern, part)) {
            pattern.valid = false;
            return pattern;
        }
        pattern.parts.push_back(std::move(part));
        if (slash == std::string_view::npos) break;
        at = slash + 1;
    }
    // A `**` at the end matches what is inside a directory, not the
    // directory itself: at least one part.
    if (pattern.parts.back().any_directories) {
        glob_part one;
        one.atoms.push_back({glob_atom_kind::STAR});
        one.has_star = true;
        pattern.parts.insert(pattern.parts.end() - 1, std::move(one));
    }
    for (const glob_part& part : pattern.parts) pattern.fixed_parts += part.any_directories ? 0 : 1;
    return pattern;
}

bool glob_matches(const glob_pattern& pattern, std::string_view text)
{
    if (!pattern.valid) return false;
    const std::vector<glob_part>& parts = pattern.parts;
    if (!pattern.whole_path) return part_matches(pattern, parts[0], text);
    const path_parts names(text);
    if (names.count < pattern.fixed_parts) return false;
    // As within a part, with `**` for the star and a part for a byte.
    std::size_t p = 0, t = 0, star = parts.size(), star_text = 0;
    while (t < names.count) {
        if (p < parts.size() && parts[p].any_directories) {
            star = p++;
            star_text = t;
        } else if (p < parts.size() && part_matches(pattern, parts[p], names[t])) {
            ++p;
            ++t;
        } else if (star < parts.size()) {
            p = star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    while (p < parts.size() && parts[p].any_directories) ++p;
    return p == parts.size();
}
