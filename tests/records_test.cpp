// The shared records and the procedures over them: the extension set's
// order, selection by extension, the list text, the counting rule, the
// summary with counts beyond 32 bits, and the walk's labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include "output/directory_table.h"
#include "output/extension_list.h"
#include "output/report_output.h"
#include "output/run_summary.h"
#include "report/extension_lookup.h"
#include "scanner/line_tally.h"
#include "scanner/line_tokens.h"
#include "token_tally.h"
#include "walk/file_selection.h"
#include "walk/run_options.h"
#include "walk/walk_position.h"

TEST(extension_set, case_insensitive_and_first_form_stays)
{
    extension_set set;
    for (const char* e : {"h", "CPP", "cpp", "Cpp", "c", "_x", "[y"}) set.insert(e);
    // Folded to lower case before byte order: '[' (0x5B) and '_' (0x5F) sort before the letters.
    EXPECT_EQ(extension_list_text(std::vector<std::string>(set.begin(), set.end())), ".[y, ._x, .c, .CPP and .h");
    EXPECT_EQ(set.count("cPp"), 1u);
}

TEST(name_set, sorted_in_unsigned_byte_order_shorter_first_without_repeats)
{
    name_set names = {"alpha.c", "Zeta.c", "a", "\xC3\xA9.c", "ab", "B", "a"};
    sort_names(names);
    EXPECT_EQ(names, (name_set{"B", "Zeta.c", "a", "ab", "alpha.c", "\xC3\xA9.c"}));
}

// Names that part before, at and after their eighth byte, with bytes above
// 0x7F and repeats, come out as sorting them by memcmp and length does: in
// sets small and large (a large one is put in order a byte at a time).
TEST(name_set, sorted_as_their_bytes_compare_across_the_eighth_byte)
{
    std::mt19937 random(7);
    const std::string stems[] = {
        "", "f", "abcdefg", "abcdefgh", "abcdefghi", "abcdefgh\xff", "\xff\xfe\xfd\xfc\xfb\xfa\xf9"};
    for (int round = 0; round < 220; ++round) {
        name_set names;
        const int count = round < 200 ? 40 : 1000 + 400 * (round - 200);
        for (int i = 0; i < count; ++i) {
            std::string name = stems[random() % (sizeof stems / sizeof *stems)];
            for (unsigned extra = random() % 4; extra > 0; --extra) name += static_cast<char>(1 + random() % 255);
            if (!name.empty()) names.push_back(name);
        }
        std::vector<std::string> expected(names.begin(), names.end());
        std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
            const int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
            return order != 0 ? order < 0 : a.size() < b.size();
        });
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        sort_names(names);
        ASSERT_EQ(names, expected) << "round " << round;
    }
}

// A name is taken when the text after its last dot is an extension of the
// command line in any ASCII case; the table is worked out by hand.
TEST(file_selection, takes_names_whose_text_after_the_last_dot_is_an_extension)
{
    const std::string long_extension(70, 'x');
    const std::vector<std::string> extensions = {"c", "H", "cpp", "gz", long_extension};
    const extension_lookup lookup = make_extension_lookup(extensions);
    struct row {
        std::string name;
        bool taken;
    };
    const row rows[] = {
        {"Makefile", false},
        {"a.c", true},
        {"A.C", true},
        {"x.h", true},
        {"pack.tar.GZ", true},
        {"pack.gz.tar", false},
        {".cpp", true},
        {"trailing.", false},
        {"a.b.c", true},
        {"a.cc", false},
        {"a.cp", false},
        {"cpp", false},
        {"a.CpP", true},
        {"a.\xe9", false},
        {"a.c ", false},
        {"." + long_extension, true},
        {"a." + long_extension + "x", false},
        {"a.x", false},
        {"c.", false},
    };
    for (const row& r : rows) EXPECT_EQ(takes_name(lookup, r.name), r.taken) << r.name;
    // No extensions of a length: nothing of that length is compared, nor taken.
    EXPECT_FALSE(takes_name(make_extension_lookup({"cpp"}), "a.c"));
    // Where a name's extension stands among them, for its totals.
    EXPECT_EQ(extension_index(lookup, "pack.tar.GZ"), 3);
    EXPECT_EQ(extension_index(lookup, "x.h"), 1);
    EXPECT_EQ(extension_index(lookup, "Makefile"), -1);
    // An extension with a dot in it selects nothing: a file is the one's its last dot gives.
    EXPECT_EQ(extension_index(make_extension_lookup({"a.b", "b"}), "x.a.b"), 1);
}

TEST(line_counting, each_token_adds_to_its_counters)
{
    struct row {
        int token;
        line_tally expected;  // total, code, commented, cpp, c, empty, brace
    };
    const row rows[] = {
        {EMPTY_LINE, {1, 0, 0, 0, 0, 1, 0}},
        {FINAL_BRACE_LINE, {1, 0, 0, 0, 0, 0, 1}},
        {CODE_LINE, {1, 1, 0, 0, 0, 0, 0}},
        {FINAL_C_COMMENT_LINE, {1, 0, 1, 0, 1, 0, 0}},
        {CPP_COMMENT_LINE, {1, 0, 1, 1, 0, 0, 0}},
        {BOTH_COMMENTS_LINE, {1, 0, 1, 1, 1, 0, 0}},
        {CODE_C_COMMENT_LINE, {1, 1, 1, 0, 1, 0, 0}},
        {FINAL_CODE_CPP_COMMENT_LINE, {1, 1, 1, 1, 0, 0, 0}},
        {CODE_BOTH_COMMENTS_LINE, {1, 1, 1, 1, 1, 0, 0}},
        {END_OF_INPUT, {0, 0, 0, 0, 0, 0, 0}},
    };
    const auto expect_tally = [](const line_tally& tally, const line_tally& expected, line_count times) {
        EXPECT_EQ(tally.total, times * expected.total);
        EXPECT_EQ(tally.code, times * expected.code);
        EXPECT_EQ(tally.commented, times * expected.commented);
        EXPECT_EQ(tally.cpp_comment, times * expected.cpp_comment);
        EXPECT_EQ(tally.c_comment, times * expected.c_comment);
        EXPECT_EQ(tally.empty, times * expected.empty);
        EXPECT_EQ(tally.brace, times * expected.brace);
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.token);
        expect_tally(tally_of_tokens({r.token}), r.expected, 1);
        // Counted by kind, three times over, and turned into a tally at the end.
        line_kind_counts counts;
        counts.of_kind[line_kind(r.token)] += 3;
        expect_tally(tally_of(counts), r.expected, 3);
    }
}

TEST(run_summary, counts_beyond_32_bits_print_right)
{
    const line_count big = std::numeric_limits<std::int32_t>::max();
    line_tally file;
    file.total = big;
    file.code = big - 1;
    file.commented = 2;
    file.cpp_comment = 1;
    file.c_comment = 1;
    file.empty = 1;
    run_totals sum;
    sum.files = 2;
    add_tally(sum.lines, file);
    add_tally(sum.lines, file);
    add_tally(sum.lines, tally_of_tokens({CODE_LINE}));
    testing::internal::CaptureStdout();
    print_run_summary(sum);
    int error = 0;
    EXPECT_TRUE(flush_out(error));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n"
              "Processed 2 files in 1 directories\n"
              "\n"
              "Total lines            : 4294967295\n"
              "Code lines             : 4294967293\n"
              "Commented lines        : 4 (C++: 2; C: 2)\n"
              "Empty Lines            : 2\n"
              "Brace Lines            : 0\n"
              "Code/comments ratio    : 1073741823.25\n"
              "Source lines per file  : 2147483647.50\n"
              "Code lines per file    : 2147483646.50\n"
              "Comment lines per file : 2.00\n"
              "\n");
}

// The label and the path grow with each directory entered and shrink back
// to what they were when the walk leaves it.
TEST(walk_position, label_and_path_follow_the_walk)
{
    walk_position position;
    enter_position(position, "src", 0);
    EXPECT_EQ(position.label, "src\\");
    EXPECT_EQ(position.path, "src");
    enter_position(position, "util", 3);
    EXPECT_EQ(position.label, "src\\util\\");
    EXPECT_EQ(position.path, "src/util");
    EXPECT_EQ(position.components, (std::vector<std::string>{"src", "util"}));
    EXPECT_EQ(position.place, (std::vector<std::uint32_t>{0, 3}));
    leave_position(position);
    EXPECT_EQ(position.label, "src\\");
    EXPECT_EQ(position.path, "src");
    enter_position(position, "App", 1);
    EXPECT_EQ(position.label, "src\\App\\");
    EXPECT_EQ(position.path, "src/App");
    leave_position(position);
    leave_position(position);
    EXPECT_EQ(position.label, "");
    EXPECT_EQ(position.path, "");
    EXPECT_TRUE(position.components.empty() && position.place.empty());
}

namespace {

// The row as the C library formats it from the table's row format.
std::string row_by_format(const line_tally& t, const std::string& name)
{
    char comments[48];
    std::snprintf(comments, sizeof comments, "%lld/%lld", static_cast<long long>(t.cpp_comment),
                  static_cast<long long>(t.c_comment));
    char row[512];
    std::snprintf(row, sizeof row, "   %5lld  %5lld      %5lld  %10s  %5lld  %5lld  %s\n",
                  static_cast<long long>(t.total), static_cast<long long>(t.code), static_cast<long long>(t.commented),
                  comments, static_cast<long long>(t.empty), static_cast<long long>(t.brace), name.c_str());
    return row;
}

}  // namespace

// A table row laid out by hand is the row the format gives: every field at
// and past its width, the C++/C text at and past its ten columns, names of
// any bytes.
TEST(directory_table, rows_are_laid_out_as_the_row_format_gives_them)
{
    const line_count big = 1LL << 40;
    std::vector<line_tally> tallies = {
        {},
        {2, 1, 0, 0, 0, 1, 0},
        {9999, 99999, 100000, 1, 2, 3, 4},
        {123456, 7, 8, 99999, 99999, 5, 6},
        {1, 1, 1, 999999, 9999, 1, 1},  // C++/C text of eleven characters
        {big, big, big, big, big, big, big},
        {std::numeric_limits<line_count>::max(), 0, 0, 0, std::numeric_limits<line_count>::max(), 0, 0},
    };
    std::mt19937_64 random(20261225);
    for (int i = 0; i < 200; ++i) {
        const auto value = [&] { return static_cast<line_count>(random() >> (random() % 64)); };
        tallies.push_back({value(), value(), value(), value(), value(), value(), value()});
    }
    std::string row;
    for (const std::string name : {"a.c", "", "n\xff%s %d.h", "a name with spaces.cpp"}) {
        for (const line_tally& t : tallies) {
            lay_out_table_row(t, name, row);
            ASSERT_EQ(row, row_by_format(t, name)) << t.total << " " << t.cpp_comment << " " << t.c_comment;
        }
    }
}
