// The ignore rules on their own: lines of an ignore file against paths, as
// gitignore(5) says they match, in a table written by hand; the order of
// precedence between files; the splitting of TALLYX_EXCLUDE; and patterns
// that must cost no more than their length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ignore/directory_rules.h"
#include "ignore/glob_pattern.h"
#include "ignore/ignore_list.h"
#include "main/ignore_settings.h"

namespace {

enum class verdict { ignored, kept };

struct rule_case {
    const char* lines;  // an ignore file's text
    const char* path;   // from the file's directory
    bool directory;
    verdict expected;
};

bool ignored(const std::string& text, const std::string& path, bool directory, bool fold_case = false)
{
    auto list = std::make_shared<ignore_list>();
    list->fold_case = fold_case;
    add_ignore_text(*list, text);
    directory_rules rules{{rules_entry{list, 0}}};
    const std::size_t slash = path.rfind('/');
    std::string folded = path;
    if (fold_case)
        for (char& c : folded) c = static_cast<char>(fold_ascii_case(static_cast<unsigned char>(c)));
    return is_ignored(rules, folded, slash == std::string::npos ? 0 : slash + 1, directory);
}

constexpr verdict I = verdict::ignored;
constexpr verdict K = verdict::kept;

const rule_case rule_cases[] = {
    // A name without a slash matches at any depth, files and directories.
    {"foo", "foo", false, I},
    {"foo", "a/b/foo", false, I},
    {"foo", "foo", true, I},
    {"foo", "foobar", false, K},
    {"foo", "a/foo/bar", false, K},  // the walk never comes below an ignored foo
    // A trailing slash: directories only.
    {"foo/", "foo", true, I},
    {"foo/", "a/foo", true, I},
    {"foo/", "foo", false, K},
    // A leading or middle slash anchors to the file's directory.
    {"/foo", "foo", false, I},
    {"/foo", "a/foo", false, K},
    {"doc/frotz", "doc/frotz", false, I},
    {"doc/frotz", "a/doc/frotz", false, K},
    {"doc/frotz/", "doc/frotz", true, I},
    {"doc/frotz/", "doc/frotz", false, K},
    {"/doc/*.txt", "doc/a.txt", false, I},
    {"doc/*.txt", "doc/x/a.txt", false, K},
    // Stars and question marks stay within a name.
    {"*.c", "a.c", false, I},
    {"*.c", "x/y/a.c", false, I},
    {"*.c", "a.cc", false, K},
    {"*.pb.cc", "m.pb.cc", false, I},
    {"*.pb.cc", "m.cc", false, K},
    {"a?c", "abc", false, I},
    {"a?c", "ac", false, K},
    {"x/a?c", "x/abc", false, I},
    {"x*/y", "xa/y", false, I},
    {"x*/y", "xa/b/y", false, K},
    {"f*o*o", "fxoxxo", false, I},
    {"f*o*o", "fxoxx", false, K},
    {"lib*", "library", false, I},
    {"lib*", "alib", false, K},
    // `**` as a whole part: any number of directories.
    {"**/foo", "foo", false, I},
    {"**/foo", "a/b/foo", false, I},
    {"**/foo/bar", "foo/bar", false, I},
    {"**/foo/bar", "x/foo/bar", false, I},
    {"**/foo/bar", "x/foo/baz", false, K},
    {"abc/**", "abc/x", false, I},
    {"abc/**", "abc/x/y", false, I},
    {"abc/**", "abc", true, K},
    {"a/**/b", "a/b", false, I},
    {"a/**/b", "a/x/b", false, I},
    {"a/**/b", "a/x/y/b", false, I},
    {"a/**/b", "ab", false, K},
    {"a/**/b", "a/x/c", false, K},
    {"/**", "deep/in/here", false, I},
    {"**", "anything", false, I},
    {"**/", "d", true, I},
    {"**/", "f", false, K},
    // Elsewhere `**` is a star.
    {"a**b", "axyb", false, I},
    {"x/a**b", "x/aqqb", false, I},
    {"x/a**b", "x/a/b", false, K},
    {"**foo", "xfoo", false, I},
    // Bracket expressions.
    {"[a-c]at", "bat", false, I},
    {"[a-c]at", "dat", false, K},
    {"[!a-c]at", "dat", false, I},
    {"[!a-c]at", "bat", false, K},
    {"[^a-c]at", "dat", false, I},
    {"[]]x", "]x", false, I},
    {"[!]]x", "]x", false, K},
    {"[a-]x", "-x", false, I},
    {"[-a]x", "-x", false, I},
    {"[[:digit:]]x", "7x", false, I},
    {"[[:digit:]]x", "ax", false, K},
    {"[[:upper:][:digit:]]", "Q", false, I},
    {"[[:space:]]", " ", false, I},
    {"[[:bogus:]]x", "bx", false, K},  // an unknown class: the pattern matches nothing
    {"[ab", "[ab", false, K},          // an open bracket: nothing
    {"[ab", "a", false, K},
    {"[\\]]x", "]x", false, I},
    {"x[/]y", "x/y", false, K},
    // Escapes, comments, negation.
    {"\\#hash", "#hash", false, I},
    {"#hash", "#hash", false, K},
    {"\\!bang", "!bang", false, I},
    {"\\*", "*", false, I},
    {"\\*", "x", false, K},
    {"foo\\", "foo", false, K},  // a trailing backslash: nothing
    {"*.c\n!keep.c", "keep.c", false, K},
    {"*.c\n!keep.c", "other.c", false, I},
    {"!a.c\na.c", "a.c", false, I},  // the last pattern that matches decides
    {"*\n!*/", "d", true, K},
    {"*\n!*/", "f.c", false, I},
    {"!foo", "foo", false, K},
    // Trailing spaces, unless escaped; line ends.
    {"foo  ", "foo", false, I},
    {"foo\\ ", "foo ", false, I},
    {"foo\\ ", "foo", false, K},
    {"foo\\ \\ ", "foo  ", false, I},
    {"foo \\ ", "foo  ", false, I},
    {"foo\r\nbar", "foo", false, I},
    {"foo\r\nbar", "bar", false, I},
    {"\xEF\xBB\xBF"
     "foo",
     "foo", false, I},
    {"\n\n   \nfoo", "foo", false, I},
    {"   ", " ", false, K},
    {"/", "x", true, K},
    // Case, as git matches it by default on Linux.
    {"FOO", "foo", false, K},
    {"*.C", "a.c", false, K},
};

TEST(ignore_rules, lines_match_as_gitignore_says)
{
    for (const rule_case& c : rule_cases) {
        SCOPED_TRACE(std::string("pattern \"") + c.lines + "\", path \"" + c.path + (c.directory ? "/\"" : "\""));
        EXPECT_EQ(ignored(c.lines, c.path, c.directory), c.expected == I);
    }
}

// Where names are matched whatever their case (Windows), literals, suffixes,
// globs and brackets all fold.
TEST(ignore_rules, folded_case_matches_either_case)
{
    const rule_case cases[] = {
        {"FOO", "foo", false, I},          {"*.C", "A.c", false, I},     {"Build/", "BUILD", true, I},
        {"/Src/*.H", "src/x.h", false, I}, {"[A-C]at", "bat", false, I}, {"[a-c]AT", "Bat", false, I},
        {"[[:upper:]]x", "qx", false, I},  {"foo", "fop", false, K},
    };
    for (const rule_case& c : cases) {
        SCOPED_TRACE(std::string("pattern \"") + c.lines + "\", path \"" + c.path + "\"");
        EXPECT_EQ(ignored(c.lines, c.path, c.directory, true), c.expected == I);
    }
}

// The list of a deeper directory decides before those above it, and a list
// with no matching pattern leaves the decision to the next.
TEST(ignore_rules, deeper_files_take_precedence)
{
    auto top = std::make_shared<ignore_list>();
    add_ignore_text(*top, "*.c\n!keep.c\n/sub/only_top.c\n");
    auto sub = std::make_shared<ignore_list>();
    add_ignore_text(*sub, "!again.c\nkeep.c\n/anchored.c\n");
    const std::string sub_path = "sub";
    directory_rules rules{{rules_entry{top, 0}, rules_entry{sub, path_offset(sub_path)}}};
    const auto decide = [&](const std::string& path) { return is_ignored(rules, path, path.rfind('/') + 1, false); };
    EXPECT_TRUE(decide("sub/other.c"));     // top's *.c
    EXPECT_FALSE(decide("sub/again.c"));    // sub's ! over top's *.c
    EXPECT_TRUE(decide("sub/keep.c"));      // sub's keep.c over top's !keep.c
    EXPECT_TRUE(decide("sub/only_top.c"));  // top's anchored path, from top's directory
    EXPECT_TRUE(decide("sub/anchored.c"));  // sub's anchored path, from sub's directory
    EXPECT_FALSE(decide("sub/x/anchored.h"));
}

TEST(ignore_rules, exclusions_split_at_unescaped_commas)
{
    const struct {
        const char* setting;
        std::vector<std::string> items;
    } cases[] = {
        {"build/,*.pb.cc,/vendor", {"build/", "*.pb.cc", "/vendor"}},
        {"a\\,b,c", {"a,b", "c"}},
        {",,a,,", {"a"}},
        {"", {}},
        {"\\#x,\\!y,a\\ ", {"\\#x", "\\!y", "a\\ "}},
        {"a\\\\,b", {"a\\\\", "b"}},
        {"**/generated/**", {"**/generated/**"}},
    };
    for (const auto& c : cases) EXPECT_EQ(exclude_items(c.setting), c.items) << c.setting;
}

// A pattern of many stars against a name that almost fits, and a pattern
// far longer than any name: refused or matched without a step for every
// way the stars could share the name out.
TEST(ignore_rules, hostile_patterns_match_without_blowing_up)
{
    const std::string stars(10000, '*');
    EXPECT_TRUE(ignored(stars, "anything", false));
    std::string alternating;
    for (int i = 0; i < 5000; ++i) alternating += "*a";
    EXPECT_FALSE(ignored(alternating + "b", std::string(200, 'a'), false));
    EXPECT_FALSE(ignored(std::string(1 << 20, 'x'), "x", false));
    std::string many_parts;
    for (int i = 0; i < 2000; ++i) many_parts += "**/a/";
    std::string deep;
    for (int i = 0; i < 60; ++i) deep += "a/";
    EXPECT_FALSE(ignored(many_parts + "b", deep + "c", false));
    EXPECT_TRUE(ignored("**/a/**/a/**/c", deep + "c", false));
}

}  // namespace
