// The line scanner's token sequences: a table of byte inputs, each run through
// the rule-list interpreter, the plain table walk and the fast path, whole and
// handed over in pieces of every small size, so that block ends fall inside
// every kind of match; then random inputs compared across all of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fast_widths.h"
#include "reading/file_count.h"
#include "reference_scanner.h"
#include "scanner/line_tokens.h"
#include "scanner/scan_memory.h"
#include "scanner/scan_width.h"
#include "token_names.h"

namespace {

using tokens = std::vector<int>;

// One input with its full token sequence, end tokens included. The last member has a default so
// that rows where the default rule writes nothing can leave it out.
struct scanner_case {
    const char* name;
    std::string input;
    tokens expected;
    std::string default_rule_bytes = {};
};

// Takes the size because a string built from the pointer alone would stop at the first NUL, making
// "\0\n" empty.
std::string bytes(const char* text, size_t size) { return std::string(text, size); }

// Inputs without comments: white space, braces, literals and the three line ends. Many rows turn
// on the lone CR, which ends a line but does not make the next byte count as a line start for
// anchored rules. In "a\r\rb\r" the first CR ends the code line, the second is swallowed without a
// token, and b starts the next code line, so two code lines come out, not three.
const std::vector<scanner_case>& core_cases()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<scanner_case> cases = {
        {"empty file", "", {END_OF_INPUT}},
        {"code without line end", "a", {FINAL_CODE_LINE}},
        {"line end adds an empty last line", "a\n", {CODE_LINE, FINAL_EMPTY_LINE}},
        {"two line ends", "\n\n", {EMPTY_LINE, EMPTY_LINE, FINAL_EMPTY_LINE}},
        {"white space only", "  ", {FINAL_EMPTY_LINE}},
        {"brace with white space", "  {  \n", {BRACE_LINE, FINAL_EMPTY_LINE}},
        {"brace alone", "{", {FINAL_BRACE_LINE}},
        {"two braces are code", "{}", {FINAL_CODE_LINE}},
        {"brace semicolon", "};", {FINAL_CODE_LINE}},
        {"brace space brace", "{ {", {FINAL_CODE_LINE}},
        {"brace then code", " { x", {FINAL_CODE_LINE}},
        {"two braces line", "{}\n", {CODE_LINE, FINAL_EMPTY_LINE}},
        {"brace space brace line", "{ {\n", {CODE_LINE, FINAL_EMPTY_LINE}},
        {"tab vt ff", "\t\v\f\n", {EMPTY_LINE, FINAL_EMPTY_LINE}},
        {"0x1f is white space", "\x1f\n", {EMPTY_LINE, FINAL_EMPTY_LINE}},
        {"0x01 is code", "\x01\n", {CODE_LINE, FINAL_EMPTY_LINE}},
        {"0x7f is code", "\x7f\n", {CODE_LINE, FINAL_EMPTY_LINE}},
        {"NUL is code", bytes("\0\n", 2), {CODE_LINE, FINAL_EMPTY_LINE}},
        {"CR LF line ends", "a\r\nb\r\n", {CODE_LINE, CODE_LINE, FINAL_EMPTY_LINE}},
        {"CR line ends", "a\rb\r", {CODE_LINE, CODE_LINE, FINAL_EMPTY_LINE}},
        {"empty line after lone CR vanishes", "a\r\rb\r", {CODE_LINE, CODE_LINE, FINAL_EMPTY_LINE}},
        {"white-space line after lone CR vanishes", "a\r  \r{\r", {CODE_LINE, CODE_LINE, FINAL_EMPTY_LINE}},
        {"brace after lone CR is code", "{\r}\r", {BRACE_LINE, CODE_LINE, FINAL_EMPTY_LINE}},
        {"brace lines with CR LF", "{\r\n}\r\n", {BRACE_LINE, BRACE_LINE, FINAL_EMPTY_LINE}},
        {"CR CR", "\r\r", {EMPTY_LINE, FINAL_EMPTY_LINE}},
        {"CR LF CR", "\r\n\r", {EMPTY_LINE, EMPTY_LINE, FINAL_EMPTY_LINE}},
        {"default rule copies LF after lone CR", "a\r\r\n", {CODE_LINE, FINAL_EMPTY_LINE}, "\n"},
        {"literal runs into line end", "\"abc\ndef\"\n", {CODE_LINE, CODE_LINE, FINAL_EMPTY_LINE}},
        {"backslash LF joins lines in literal", "\"ab\\\ncd\"\n", {CODE_LINE, FINAL_EMPTY_LINE}},
        {"backslash CR LF joins lines in literal", "\"ab\\\r\ncd\"\n", {CODE_LINE, FINAL_EMPTY_LINE}},
        {"backslash CR joins lines in literal", "\"ab\\\rcd\"\n", {CODE_LINE, FINAL_EMPTY_LINE}},
        {"backslash LF joins lines in char literal", "'ab\\\ncd'\n", {CODE_LINE, FINAL_EMPTY_LINE}},
        {"escaped quote", "\"a\\\"b\"\n", {CODE_LINE, FINAL_EMPTY_LINE}},
        {"file ends inside literal", "\"abc", {CODE_LINE, END_OF_INPUT}},
        {"file ends inside char literal", "'", {CODE_LINE, END_OF_INPUT}},
        {"quote after leading white space", "  'x'\n", {CODE_LINE, FINAL_EMPTY_LINE}},
        {"backslash at end of literal at end of file", "\"a\\", {CODE_LINE, END_OF_INPUT}},
        {"CR LF after lone CR in literal's line", "\"a\r\r\n", {CODE_LINE, FINAL_EMPTY_LINE}, "\n"},
    };
    return cases;
}

// Inputs with comments, where a line's token depends on what has been seen on it: code, a C
// comment, a C++ comment or a mix. A brace before a comment adds no code, so "{ // x" is a plain
// comment line, but a brace after a closed C comment is code. After a lone CR a brace is code in
// both places, which is why "a\r{ // x\n" expects CODE_CPP_COMMENT_LINE. A C++ comment without an
// LF after it runs to the last CR, so "// a\rb\rc" is one comment line followed by the code line
// "c".
const std::vector<scanner_case>& comment_cases()
{
    static const std::vector<scanner_case> cases = {
        {"C++ comment", "// x\n", {CPP_COMMENT_LINE, FINAL_EMPTY_LINE}},
        {"indented C++ comment", "  // x\n", {CPP_COMMENT_LINE, FINAL_EMPTY_LINE}},
        {"brace before C++ comment", "{ // x\n", {CPP_COMMENT_LINE, FINAL_EMPTY_LINE}},
        {"brace before C comment", "{ /* x */\n", {C_COMMENT_LINE, FINAL_EMPTY_LINE}},
        {"brace after C comment is code", "  /* x */ }\n", {CODE_C_COMMENT_LINE, FINAL_EMPTY_LINE}},
        {"C++ comment after lone CR", "a\r// b\n", {CODE_LINE, CPP_COMMENT_LINE, FINAL_EMPTY_LINE}},
        {"indented C++ comment after lone CR", "a\r  // x\n", {CODE_LINE, CPP_COMMENT_LINE, FINAL_EMPTY_LINE}},
        {"brace and C++ comment after lone CR", "a\r{ // x\n", {CODE_LINE, CODE_CPP_COMMENT_LINE, FINAL_EMPTY_LINE}},
        {"brace and C comment after lone CR", "a\r{ /* x */\n", {CODE_LINE, CODE_C_COMMENT_LINE, FINAL_EMPTY_LINE}},
        {"C comment over lines", "/* a\nb\nc */\n", {C_COMMENT_LINE, C_COMMENT_LINE, C_COMMENT_LINE, FINAL_EMPTY_LINE}},
        {"empty lines inside C comment",
         "/* a\n\n   \n*/\n",
         {C_COMMENT_LINE, C_COMMENT_LINE, C_COMMENT_LINE, C_COMMENT_LINE, FINAL_EMPTY_LINE}},
        {"C comment after code over lines",
         "x /* a\nb\nc */ d\n",
         {CODE_C_COMMENT_LINE, CODE_C_COMMENT_LINE, CODE_C_COMMENT_LINE, FINAL_EMPTY_LINE}},
        {"C then C++ comment", "/* a */ // b\n", {BOTH_COMMENTS_LINE, FINAL_EMPTY_LINE}},
        {"C comment, code, C++ comment", "/* a */ x // b\n", {CODE_BOTH_COMMENTS_LINE, FINAL_EMPTY_LINE}},
        {"code, C comment, C++ comment", "x /* a */ // b\n", {CODE_BOTH_COMMENTS_LINE, FINAL_EMPTY_LINE}},
        {"two C comments", "/* a */ /* b */\n", {C_COMMENT_LINE, FINAL_EMPTY_LINE}},
        {"C marker inside C++ comment", "x // a /* b\nc\n", {CODE_CPP_COMMENT_LINE, CODE_LINE, FINAL_EMPTY_LINE}},
        {"quote inside C comment", "/* \"abc */ x\n", {CODE_C_COMMENT_LINE, FINAL_EMPTY_LINE}},
        {"comment marker inside literal", "\"/* a\"x\n", {CODE_LINE, FINAL_EMPTY_LINE}},
        {"slash literal then C++ comment", "'/' // c\n", {CODE_CPP_COMMENT_LINE, FINAL_EMPTY_LINE}},
        {"empty C comment", "/**/\n", {C_COMMENT_LINE, FINAL_EMPTY_LINE}},
        {"slash after comment opening", "/*/ a */\n", {C_COMMENT_LINE, FINAL_EMPTY_LINE}},
        {"closing marker without opening", "x */\n", {CODE_LINE, FINAL_EMPTY_LINE}},
        {"lone slash", "/\n", {CODE_LINE, FINAL_EMPTY_LINE}},
        {"division", "a / b\n", {CODE_LINE, FINAL_EMPTY_LINE}},
        {"file ends in C comment after line end", "/* a\n", {C_COMMENT_LINE, FINAL_C_COMMENT_LINE}},
        {"file ends in code's C comment after line end", "x /* a\n", {CODE_C_COMMENT_LINE, FINAL_CODE_C_COMMENT_LINE}},
        {"ends in C++ comment after code", "x // a", {FINAL_CODE_CPP_COMMENT_LINE}},
        {"ends in C++ comment", "// x", {FINAL_CPP_COMMENT_LINE}},
        {"ends in C++ comment after code and C comment", "x /* a */ // b", {FINAL_CODE_BOTH_COMMENTS_LINE}},
        {"ends in C++ comment after brace", "{ // x", {FINAL_CPP_COMMENT_LINE}},
        {"ends in code's C comment after closed one", "x /* a */ /* b", {FINAL_CODE_C_COMMENT_LINE}},
        {"ends in C comment after closed one", "/* a */ /* b", {FINAL_C_COMMENT_LINE}},
        {"ends after slash in closed comment's line", "/* a */ /", {FINAL_CODE_C_COMMENT_LINE}},
        {"ends after code's slash", "x /", {FINAL_CODE_LINE}},
        {"ends after slash at line start", "  /", {FINAL_CODE_LINE}},
        {"ends after white space after lone CR", "a\r  ", {CODE_LINE, FINAL_EMPTY_LINE}},
        {"ends after brace and white space", "{ \t", {FINAL_BRACE_LINE}},
        {"ends in escape of literal with comment", "/**/ \"a\\", {CODE_C_COMMENT_LINE, END_OF_INPUT}},
        {"ends in char literal with comment's CR escape", "/**/ 'a\\\r", {CODE_C_COMMENT_LINE, END_OF_INPUT}},
        {"ends after asterisk in C comment", "/* a *", {FINAL_C_COMMENT_LINE}},
        {"ends after asterisk in code's C comment", "x /* a *", {FINAL_CODE_C_COMMENT_LINE}},
        {"ends after CR in C comment", "/* a\r", {C_COMMENT_LINE, FINAL_C_COMMENT_LINE}},
        {"ends after CR in code's C comment", "x /* a\r", {CODE_C_COMMENT_LINE, FINAL_CODE_C_COMMENT_LINE}},
        {"C++ comment after closed comment after lone CR",
         "a\r/* b */ // c\r",
         {CODE_LINE, BOTH_COMMENTS_LINE, FINAL_EMPTY_LINE}},
        {"ends in C comment", "/* a", {FINAL_C_COMMENT_LINE}},
        {"ends after closed C comment", "/* a */", {FINAL_C_COMMENT_LINE}},
        {"ends in C++ comment after C comment", "/* a */ // b", {FINAL_BOTH_COMMENTS_LINE}},
        {"ends after code around C comment", "x /* a */ y", {FINAL_CODE_C_COMMENT_LINE}},
        {"ends in literal after C comment", "/* a */ \"x", {CODE_C_COMMENT_LINE, END_OF_INPUT}},
        {"ends in char literal after C comment", "/* a */ 'x", {CODE_C_COMMENT_LINE, END_OF_INPUT}},
        {"C++ comment runs to last CR", "// a\rb\rc", {CPP_COMMENT_LINE, FINAL_CODE_LINE}},
        {"C++ comment ends at last CR", "// a\rb\r", {CPP_COMMENT_LINE, FINAL_EMPTY_LINE}},
        {"C++ comment with CR LF", "// a\r\nb\n", {CPP_COMMENT_LINE, CODE_LINE, FINAL_EMPTY_LINE}},
        {"C++ comment to CR CR LF", "// a\r\r\nb", {CPP_COMMENT_LINE, FINAL_CODE_LINE}},
        {"C++ comment at end after last CR", "// a\rb // c", {CPP_COMMENT_LINE, FINAL_CODE_CPP_COMMENT_LINE}},
        {"literal after last CR of C++ comment", "// a\r\"b", {CPP_COMMENT_LINE, CODE_LINE, END_OF_INPUT}},
        {"C comment after last CR of C++ comment", "// a\r/* b", {CPP_COMMENT_LINE, FINAL_C_COMMENT_LINE}},
        {"C++ comment right before CR", "//\r", {CPP_COMMENT_LINE, FINAL_EMPTY_LINE}},
        {"literal with comment escapes", "/* a */ \"b\\\"c\" d\n", {CODE_C_COMMENT_LINE, FINAL_EMPTY_LINE}},
        {"literal with comment joined by backslash",
         "/* a */ \"b\\\nc\" // d\n",
         {CODE_BOTH_COMMENTS_LINE, FINAL_EMPTY_LINE}},
        {"literal with comment runs into line end", "/**/ 'a\nb\n", {CODE_C_COMMENT_LINE, CODE_LINE, FINAL_EMPTY_LINE}},
        {"asterisks before comment close", "/* a **/ x\n", {CODE_C_COMMENT_LINE, FINAL_EMPTY_LINE}},
        {"C comment over CR LF and CR",
         "/* a\r\nb\rc */\r\n",
         {C_COMMENT_LINE, C_COMMENT_LINE, C_COMMENT_LINE, FINAL_EMPTY_LINE}},
        {"empty line inside code's C comment over CR LF",
         "x /* a\r\n\r\n*/",
         {CODE_C_COMMENT_LINE, CODE_C_COMMENT_LINE, FINAL_CODE_C_COMMENT_LINE}},
        {"second slash after closed comment", "/* a */ / b\n", {CODE_C_COMMENT_LINE, FINAL_EMPTY_LINE}},
        {"C comment opened after closed comment",
         "/* a */ /* b\nc */\n",
         {C_COMMENT_LINE, C_COMMENT_LINE, FINAL_EMPTY_LINE}},
    };
    return cases;
}

// Every way of scanning one input must give the same outcome.
void expect_all_paths(const std::string& input, const tokens& expected, const std::string& expected_default)
{
    const reference_outcome reference = reference_scan(input);
    EXPECT_EQ(token_names(reference.tokens), token_names(expected)) << "rule-list interpreter";
    EXPECT_EQ(reference.default_rule_bytes, expected_default) << "rule-list interpreter";
    const size_t largest_piece = std::min<size_t>(input.size(), 24);
    for (size_t piece = 0; piece <= largest_piece; ++piece) {
        const scan_outcome outcome = scan_memory(input, scan_path::plain, piece);
        EXPECT_EQ(token_names(outcome.tokens), token_names(expected)) << "plain, pieces of " << piece;
        EXPECT_EQ(outcome.default_rule_bytes, expected_default) << "plain, pieces of " << piece;
        for (scan_width width : scan_widths_here()) {
            const scan_outcome fast = scan_memory(input, scan_path::fast, piece, width);
            EXPECT_EQ(token_names(fast.tokens), token_names(expected))
                << "fast, " << scan_width_name(width) << ", pieces of " << piece;
            EXPECT_EQ(fast.default_rule_bytes, expected_default)
                << "fast, " << scan_width_name(width) << ", pieces of " << piece;
        }
        EXPECT_TRUE(counting_widths_agree(input, expected, expected_default, piece));
    }
}

// The trace names the row in a failure message and lasts for one turn of the loop. The checks
// below it are EXPECT, not ASSERT, so one failing row does not hide the rows after it.
void run_cases(const std::vector<scanner_case>& cases)
{
    for (const scanner_case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_all_paths(c.input, c.expected, c.default_rule_bytes);
    }
}

}  // namespace

TEST(line_scanner, core_rules) { run_cases(core_cases()); }

TEST(line_scanner, comment_rules) { run_cases(comment_cases()); }

// The run of spaces is a single match of rule 1, which here has to survive thousands of block ends
// before the x turns the line into code. Losing the state at one of them could give an extra token
// or an empty line.
TEST(line_scanner, white_space_run_longer_than_any_buffer)
{
    expect_all_paths(std::string(40000, ' ') + "x\n", {CODE_LINE, FINAL_EMPTY_LINE}, "");
}

// After the two slashes, the 40000 bytes and the LF are one match of 40001 bytes, so the comment
// has to stay open over each block end and still give one token.
TEST(line_scanner, long_cpp_comment_is_one_line)
{
    expect_all_paths("//" + std::string(40000, 'c') + "\n", {CPP_COMMENT_LINE, FINAL_EMPTY_LINE}, "");
}

// With no LF in the input, a CR is the comment's end only if no later CR exists, so the scanner
// cannot settle the end before it has seen all the input. The comment covers 10005 of the 10006
// bytes, and the final "c" is a code line of its own.
TEST(line_scanner, cpp_comment_spans_a_file_of_lone_crs)
{
    std::string input = "// a\r";
    for (int i = 0; i < 5000; ++i) input += "b\r";
    input += "c";
    // Pieces of 4096 bytes cut the input in three, so the last CR lies two blocks after the
    // comment's opening.
    const scan_outcome outcome = scan_memory(input, scan_path::fast, 4096);
    EXPECT_EQ(token_names(outcome.tokens), token_names({CPP_COMMENT_LINE, FINAL_CODE_LINE}));
    // The fast result has just been checked against the expected tokens, so it serves as the
    // yardstick for the plain path, which gets a different piece size of 777 bytes.
    EXPECT_EQ(token_names(scan_memory(input, scan_path::plain, 777).tokens), token_names(outcome.tokens));
}

// Long runs of the byte that may begin the end of a match. Each asterisk could be the first half
// of the closing marker, and only the last one is; each backslash decides how the byte after it is
// read.
TEST(line_scanner, long_c_comment_and_literal)
{
    // Built by append, not "/*" + ...: a false -Wrestrict of g++ 12.
    expect_all_paths(std::string("/*").append(30000, '*').append("*/\n"), {C_COMMENT_LINE, FINAL_EMPTY_LINE}, "");
    // The count is even, so the backslashes pair up into 15000 escapes and the quote after them
    // closes the literal. A scanner that lost its place in a pair at a block end would take that
    // quote for an escaped one.
    expect_all_paths(std::string("\"").append(30000, '\\').append("\"\n"), {CODE_LINE, FINAL_EMPTY_LINE}, "");
}

// A code line of every length up to past a window, then text whose tokens
// are the expected ones: the rule-list interpreter, every width and both
// counting pieces agree, with the window's end on each byte of the text.
void expect_after_a_code_line_at_every_place(const std::string& text, const tokens& after)
{
    tokens expected = {CODE_LINE};
    expected.insert(expected.end(), after.begin(), after.end());
    for (std::size_t place = 1; place <= 72; ++place) {
        const std::string input = std::string(place, 'p').append("\n").append(text);
        SCOPED_TRACE(testing::PrintToString(input));
        const reference_outcome reference = reference_scan(input);
        ASSERT_EQ(token_names(reference.tokens), token_names(expected)) << "rule-list interpreter";
        ASSERT_TRUE(fast_widths_agree(input, expected, reference.default_rule_bytes));
        for (std::size_t piece : {std::size_t{5}, std::size_t{64}})
            ASSERT_TRUE(counting_widths_agree(input, expected, reference.default_rule_bytes, piece));
    }
}

// A C++ comment that goes on over a window's end and has CRs before its LF
// there (the CR of a CR LF, lone ones) is one line up to that LF; with no LF
// after a CR, it ends at the last CR. Placed so that the window's end falls
// on each of its bytes in turn, at every width, in pieces too.
TEST(line_scanner, cpp_comment_over_a_window_end_with_crs_before_its_lf)
{
    struct comment_case {
        const char* text;  // after "// "
        tokens expected;   // after the code line before it
    };
    const comment_case cases[] = {
        {"a\r\nx\n", {CPP_COMMENT_LINE, CODE_LINE, FINAL_EMPTY_LINE}},
        {"a\rb\r\n\r\n", {CPP_COMMENT_LINE, EMPTY_LINE, FINAL_EMPTY_LINE}},
        {"a\r\rb\n// c\r\n", {CPP_COMMENT_LINE, CPP_COMMENT_LINE, FINAL_EMPTY_LINE}},
        {"a\rb\nx", {CPP_COMMENT_LINE, FINAL_CODE_LINE}},
        {"a\rx", {CPP_COMMENT_LINE, FINAL_CODE_LINE}},
        {"a\rb\r", {CPP_COMMENT_LINE, FINAL_EMPTY_LINE}},
    };
    for (const comment_case& c : cases)
        expect_after_a_code_line_at_every_place(std::string("// ") + c.text, c.expected);
}

// A C comment over CR LF line ends (and lone CRs, which end its lines too)
// that the code-lines run opens or carries into a window: each CR a line
// end, the LF after it taken with it, also where the window ends between
// the two. Placed so that the window's end falls on each byte in turn.
TEST(line_scanner, c_comment_over_cr_lf_line_ends_across_a_window_end)
{
    struct comment_case {
        const char* text;  // after the code line before it
        tokens expected;
    };
    const comment_case cases[] = {
        {"/* a\r\nb\r\n*/\r\nx\r\n", {C_COMMENT_LINE, C_COMMENT_LINE, C_COMMENT_LINE, CODE_LINE, FINAL_EMPTY_LINE}},
        {"/* a\rb\r\rc */ x\n",
         {C_COMMENT_LINE, C_COMMENT_LINE, C_COMMENT_LINE, CODE_C_COMMENT_LINE, FINAL_EMPTY_LINE}},
        {"x /*\r\n\r\n*/ \r\n", {CODE_C_COMMENT_LINE, CODE_C_COMMENT_LINE, CODE_C_COMMENT_LINE, FINAL_EMPTY_LINE}},
        {"/*\r\n*/\r\n/*\r\n", {C_COMMENT_LINE, C_COMMENT_LINE, C_COMMENT_LINE, FINAL_C_COMMENT_LINE}},
        {"/* a\r", {C_COMMENT_LINE, FINAL_C_COMMENT_LINE}},
    };
    for (const comment_case& c : cases) expect_after_a_code_line_at_every_place(c.text, c.expected);
}

// Random inputs over the bytes that matter, compared across every path.
TEST(line_scanner, random_inputs_agree_with_rule_list)
{
    const char alphabet[] = {'a', ' ', '\t', '{', '}', '"', '\'', '\\', '/', '*', '\r', '\n', '\0', '\x1f'};
    std::mt19937 random(20261222);
    for (int round = 0; round < 24000; ++round) {
        // Mostly short inputs; every sixth one spans several 64-byte windows.
        std::string input(round % 6 == 5 ? random() % 400 : random() % 40, ' ');
        for (char& c : input) c = alphabet[random() % sizeof alphabet];
        const reference_outcome reference = reference_scan(input);
        const size_t piece = 1 + random() % (input.size() > 64 ? 130 : 7);
        for (size_t size : {size_t{0}, piece}) {
            const scan_outcome outcome = scan_memory(input, scan_path::plain, size);
            ASSERT_EQ(token_names(outcome.tokens), token_names(reference.tokens))
                << "plain, input " << testing::PrintToString(input) << ", pieces of " << size;
            ASSERT_EQ(outcome.default_rule_bytes, reference.default_rule_bytes)
                << "input " << testing::PrintToString(input);
            for (scan_width width : scan_widths_here()) {
                const scan_outcome fast = scan_memory(input, scan_path::fast, size, width);
                ASSERT_EQ(token_names(fast.tokens), token_names(reference.tokens))
                    << scan_width_name(width) << ", input " << testing::PrintToString(input) << ", pieces of " << size;
                ASSERT_EQ(fast.default_rule_bytes, reference.default_rule_bytes)
                    << scan_width_name(width) << ", input " << testing::PrintToString(input);
            }
            ASSERT_TRUE(counting_widths_agree(input, reference.tokens, reference.default_rule_bytes, size));
        }
    }
}

// More lines and default-rule bytes than one batch of a scan holds (512
// entries), so that a scan hands its entries over in several batches within
// one block: each path whole and in pieces, against the rule-list interpreter.
TEST(line_scanner, more_entries_than_a_batch_holds)
{
    const char* const lines[] = {"x\n", "\n", "{\n", "// c\n", "/* c */\n", "a\r\r\n", "\"s\n", "x /* c\n*/\n"};
    std::mt19937 random(512);
    for (int round = 0; round < 6; ++round) {
        std::string input;
        for (int line = 0; line < 1500 + round * 300; ++line) input += lines[random() % std::size(lines)];
        const reference_outcome reference = reference_scan(input);
        ASSERT_GT(reference.tokens.size() + reference.default_rule_bytes.size(), std::size_t{3 * 512});
        for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
            const scan_outcome plain = scan_memory(input, scan_path::plain, piece);
            ASSERT_EQ(token_names(plain.tokens), token_names(reference.tokens)) << "plain, pieces of " << piece;
            ASSERT_EQ(plain.default_rule_bytes, reference.default_rule_bytes) << "plain, pieces of " << piece;
            for (scan_width width : scan_widths_here()) {
                const scan_outcome fast = scan_memory(input, scan_path::fast, piece, width);
                ASSERT_EQ(token_names(fast.tokens), token_names(reference.tokens))
                    << scan_width_name(width) << ", pieces of " << piece;
                ASSERT_EQ(fast.default_rule_bytes, reference.default_rule_bytes)
                    << scan_width_name(width) << ", pieces of " << piece;
            }
            ASSERT_TRUE(counting_widths_agree(input, reference.tokens, reference.default_rule_bytes, piece));
        }
    }
}

// Runs of short lines, so that a stretch of the code-lines run holds many
// line ends: its first line starts in the state that the text before it
// leaves (after code, a brace, a closed comment, code and a closed comment,
// a comment's or a literal's end), the lines after it are empty, white space,
// a lone brace, one other mark, marks of either kind, or longer than a
// window, ended by LF or CR LF, now and then by a lone CR or with a stop in
// them, the last one with or without a line end. Each input at every place
// against the windows, and in pieces that end inside such runs; the token
// form and the counting form against the rule-list interpreter.
TEST(line_scanner, runs_of_short_lines_agree_with_rule_list)
{
    const char* const starts[] = {"",          "x",         "{",      " } ",   "/* a */", "/* a */ x", "x /* a */",
                                  "/* a */ {", "{ /* a */", "// a\n", "\"s\"", "'c' ",    "/* a\nb */"};
    const std::vector<std::string> lines = {"",
                                            "",
                                            "",
                                            " ",
                                            "\t ",
                                            "{",
                                            "{",
                                            " { ",
                                            "}",
                                            "x",
                                            "x",
                                            " x ",
                                            ";",
                                            "{}",
                                            "xy",
                                            " { x",
                                            "x {",
                                            "}}",
                                            "\x1f",
                                            "\v{\f",
                                            "\0",
                                            std::string(70, 'x'),
                                            std::string(130, ' ').append("{"),
                                            std::string("{").append(66, ' ')};
    const char* const ends[] = {"\n", "\n", "\n", "\n", "\r\n", "\r\n", "\r"};
    const char* const stops[] = {"/", "\"q\"", "'c'", "// c", "/* c */", "\\", "*/", "/* c\nd */"};
    std::mt19937 random(41);
    const auto pick = [&random](const auto& list) { return list[random() % std::size(list)]; };
    for (int round = 0; round < 240; ++round) {
        std::string text = pick(starts);
        const int count = 1 + static_cast<int>(random() % 40);
        for (int line = 0; line < count; ++line) {
            if (line > 0) text += pick(ends);
            text += pick(lines);
            if (random() % 12 == 0) text += pick(stops);
        }
        if (round % 3) text += pick(ends);
        for (int place = 0; place < 64; ++place) {
            const std::string input = std::string(static_cast<std::size_t>(place), 'p') + "\n" + text;
            const reference_outcome reference = reference_scan(input);
            ASSERT_TRUE(fast_widths_agree(input, reference.tokens, reference.default_rule_bytes));
            if (place % 16 != 0) continue;
            for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{63}, std::size_t{65}})
                ASSERT_TRUE(counting_widths_agree(input, reference.tokens, reference.default_rule_bytes, piece));
        }
    }
}

// Runs of comment lines, which the fast path takes from a window's masks
// where each line's first mark opens a C++ comment or a C comment that closes
// on the line: such lines beside code lines and lines it cannot take that way
// (a comment after code or after a closed comment, marks or a stop after a
// close, a C comment over a line end, a lone CR, stops inside the comments),
// short and longer than a window, ended by LF, CR LF or a lone CR, the last
// with or without a line end, after text that leaves each start condition of
// the code-lines run. Each input at every place against the windows, and in
// pieces that end at every byte of the first window; the token form and the
// counting form against the rule-list interpreter.
TEST(line_scanner, runs_of_comment_lines_agree_with_rule_list)
{
    const char* const starts[] = {"", "x", "{", "/* a */", "/* a */ x", "// a\n", "/* a\n", "\"s", "  "};
    const std::vector<std::string> lines = {"// c",
                                            "//",
                                            "  // c \"q\" /* d",
                                            "/* c */",
                                            "/**/",
                                            "/*/ c */",
                                            "/*/",
                                            "/* c *",
                                            "/* c **/  ",
                                            "\t/* // \"q' \\ */ ",
                                            "/* c */ x",
                                            "/* c */ {",
                                            "/* c */ // d",
                                            "/* c */ /* d */",
                                            "/* c */ \"q\"",
                                            "/* c",
                                            "c */",
                                            "x // c",
                                            "{ // c",
                                            "{ /* c */",
                                            "/",
                                            "*/",
                                            "",
                                            " ",
                                            "x",
                                            "{",
                                            "\"q\"",
                                            std::string("// ").append(70, 'c'),
                                            std::string("/* ").append(70, 'c').append(" */"),
                                            std::string(60, ' ').append("/* c */"),
                                            std::string(62, ' ').append("//")};
    const char* const ends[] = {"\n", "\n", "\n", "\n", "\r\n", "\r\n", "\r"};
    std::mt19937 random(4164);
    const auto pick = [&random](const auto& list) { return list[random() % std::size(list)]; };
    for (int round = 0; round < 300; ++round) {
        std::string text = pick(starts);
        const int count = 1 + static_cast<int>(random() % 12);
        for (int line = 0; line < count; ++line) {
            text += pick(ends);
            text += random() % 3 ? lines[random() % 5 + (random() % 2 ? 0 : 3)] : pick(lines);
        }
        if (round % 3) text += pick(ends);
        for (int place = 0; place < 64; ++place) {
            const std::string input = std::string(static_cast<std::size_t>(place), 'p') + "\n" + text;
            const reference_outcome reference = reference_scan(input);
            ASSERT_TRUE(fast_widths_agree(input, reference.tokens, reference.default_rule_bytes));
            if (place % 8 != 0) continue;
            for (std::size_t piece = 1 + round % 5; piece <= 70; piece += 5)
                ASSERT_TRUE(counting_widths_agree(input, reference.tokens, reference.default_rule_bytes, piece));
        }
    }
}

// The fast path carries comments, literals, escapes and CR LF pairs from one
// 64-byte window to the next: random text placed at every offset from a
// window's end, so that each of its bytes falls on the boundary in turn.
TEST(line_scanner, every_place_across_a_window_end_agrees_with_the_plain_path)
{
    // The second alphabet has no CR, which ends most runs, so that comments
    // and literals often go on for a whole window and more.
    const std::string alphabets[] = {{'a', ' ', '{', '"', '\'', '\\', '/', '*', '\r', '\n', '\n', 'x', 'x', 'x'},
                                     {'a', ' ', '"', '\\', '/', '*', '*', '\n', 'x', 'x', 'x', 'x', 'x', 'x'}};
    std::mt19937 random(64);
    // Even rounds use the alphabet with CR and texts of 8 to 47 bytes; odd rounds use the one
    // without CR and texts of 8 to 167 bytes, long enough to reach over a second window end. Bytes
    // listed more than once, such as x and LF, come up more often.
    for (int round = 0; round < 1500; ++round) {
        const std::string& alphabet = alphabets[round % 2];
        std::string text(8 + random() % (round % 2 ? 160 : 40), ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        // Byte k of the text lands at offset place + k, so it is the first byte after offset 63
        // when place is 64 - k. Places 16 to 64 thus bring bytes 48 down to 0 there, which covers
        // the whole of a short text; 65 to 72 start the text just beyond that point.
        for (int place = 16; place <= 72; ++place) {
            // A code line ends before the text; the text then starts `place` bytes in.
            const std::string input = std::string(static_cast<std::size_t>(place - 1), 'p') + "\n" + text;
            // The input goes over in one piece on both paths, so a difference comes from the
            // windows and not from block ends.
            const scan_outcome plain = scan_memory(input, scan_path::plain);
            for (scan_width width : scan_widths_here()) {
                const scan_outcome fast = scan_memory(input, scan_path::fast, 0, width);
                ASSERT_EQ(token_names(fast.tokens), token_names(plain.tokens))
                    << scan_width_name(width) << ", input " << testing::PrintToString(input);
                ASSERT_EQ(fast.default_rule_bytes, plain.default_rule_bytes);
            }
        }
    }
}

// After a comment that goes on over a window's end, the fast path takes the
// lines that follow it from the window's masks where it can: random lines of
// comments, code, braces and literals, with every kind of line end, after such
// a comment of either kind, at every place against the windows that follow,
// compared with the plain table walk (which the tests above hold to the
// rule-list interpreter).
TEST(line_scanner, lines_after_a_comment_over_a_window_end_agree_with_the_plain_path)
{
    // In these lists a repeated entry is a weight: "\n" fills three of the six line ends, so plain
    // LF lines are the most frequent.
    const char* const before[] = {"", "", "  ", "x ", "{ ", "} ", "x{ "};
    const char* const comments[] = {"// ", "// ", "/* ", "/*", "/**", "\"", "'", "", "/"};
    const char* const closers[] = {" */", "*/", "**/", "", " *"};
    const char* const after[] = {"", "", " y", " }", " \"q\"", " /* b */", " // d", "*", " /", " /*"};
    // The empty end joins the next piece onto the same line, giving lines with several comments or
    // literals.
    const char* const ends[] = {"\n", "\n", "\n", "\r\n", "\r", ""};
    // The CR in this set can fall inside a comment or literal, where its effect differs: it ends a
    // line in a C comment or a literal but may be passed over in a C++ comment.
    const char text_bytes[] = {'a', 'a', ' ', '*', '/', '\r', '"', '{'};
    std::mt19937 random(1222);
    // The list comes in as a reference to an array, which keeps its length for std::size. The
    // engine is captured by reference so that each pick moves the one shared sequence on.
    const auto pick = [&random](const auto& list) { return list[random() % std::size(list)]; };
    for (int round = 0; round < 400; ++round) {
        std::string lines;
        // At least 240 bytes are gathered, so the lines reach over several windows wherever they
        // start.
        while (lines.size() < 240) {
            std::string text(random() % 12, ' ');
            for (char& c : text) c = text_bytes[random() % sizeof text_bytes];
            // Held as a std::string so that the comparisons below look at the characters; two
            // const char pointers would be compared by address.
            const std::string comment = pick(comments);
            lines += pick(before);
            lines += comment;
            // Without an opening marker the random bytes are left out, so that such a line
            // consists of the chosen pieces only.
            if (!comment.empty()) lines += text;
            if (comment.size() > 1 && comment[1] == '*') lines += pick(closers);
            // A literal is closed by the same quote that opened it, although the random text may
            // already have closed it or ended its line.
            if (comment == "\"" || comment == "'") lines += comment;
            lines += pick(after);
            lines += pick(ends);
        }
        // The first comment opens before the first window's end and ends
        // after it; the lines then start at each place of a window.
        for (std::size_t lines_at = 66; lines_at < 66 + 64; ++lines_at) {
            // The 50 bytes of code and the 3-byte opening put the comment's start at offset 50,
            // inside the first window, and make its line one of code and comment.
            std::string input(50, 'p');
            input += round % 2 ? "// " : "/* ";
            input.append(lines_at - input.size() - (round % 2 ? 1 : 4), 'c');
            input += round % 2 ? "\n" : " */\n";
            input += lines;
            const scan_outcome plain = scan_memory(input, scan_path::plain);
            ASSERT_TRUE(fast_widths_agree(input, plain.tokens, plain.default_rule_bytes));
        }
    }
}

namespace {

// The lines of an input by kind, its end code and the default rule's bytes.
struct token_count {
    // Indexed by line_kind(token). The counts are only ever added to here, so they have to start
    // at zero.
    std::int64_t lines_of_kind[10] = {};
    long long default_rule_bytes = 0;
    // Stays 0 when a read fails before an end token comes, which the test uses to tell a broken
    // run from a complete one.
    int end = 0;
};

// The input in blocks of the size files are read in, through a file's scan
// in the token form, every token counted as it comes.
token_count count_by_tokens(const std::string& input)
{
    token_count counted;
    const scan_outcome outcome = scan_memory(input, scan_path::fast, file_block_size);
    for (int token : outcome.tokens) {
        ++counted.lines_of_kind[line_kind(token)];
        if (is_end_token(token)) counted.end = token;
    }
    counted.default_rule_bytes = static_cast<long long>(outcome.default_rule_bytes.size());
    return counted;
}

// The same blocks through a file's scan as the program counts (the counting form).
token_count count_in_one_pass(const std::string& input)
{
    token_count counted;
    const counted_lines lines = count_memory(input, file_block_size);
    for (int kind = 0; kind < 10; ++kind) counted.lines_of_kind[kind] = lines.lines.of_kind[kind];
    counted.end = lines.end;
    counted.default_rule_bytes = lines.default_rule_bytes;
    return counted;
}

}  // namespace

// Counting an input's lines in one pass over each batch gives what taking its
// tokens one by one gives, over inputs of several read blocks, with lone CRs
// whose LF the default rule copies, and with and without a last line end.
TEST(line_scanner, counting_in_one_pass_agrees_with_token_by_token)
{
    std::mt19937 random(20261222);
    const std::string alphabet = "ab {}/*\"'\\\r\n\n  ";
    // Small edge cases first: nothing at all, no line end, and an LF left to the default rule
    // after code and after a literal. The 300000 LFs give as many empty lines and a final empty
    // one, the densest supply of tokens per byte.
    std::vector<std::string> inputs = {"", "x", "a\r\r\n", "\"a\r\r\n", std::string(300000, '\n')};
    for (int i = 0; i < 6; ++i) {
        // Gives 50000, 120000, 190000, 260000, 330000 and 400000 bytes, so the amount left for the
        // last block varies.
        std::string text(static_cast<std::size_t>(50000 + 70000 * i), ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        inputs.push_back(text);
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // Names the input by index and size, because hundreds of thousands of random bytes would
        // be no use in a message.
        SCOPED_TRACE("input " + std::to_string(i) + " of " + std::to_string(inputs[i].size()) + " bytes");
        const token_count by_tokens = count_by_tokens(inputs[i]), in_one_pass = count_in_one_pass(inputs[i]);
        // Two runs that both stopped early with end 0 could agree with each other, so the token
        // run must have reached an end token before the comparison means anything.
        ASSERT_NE(by_tokens.end, 0);
        EXPECT_EQ(in_one_pass.end, by_tokens.end);
        EXPECT_EQ(in_one_pass.default_rule_bytes, by_tokens.default_rule_bytes);
        // Compares kind by kind, so a line counted under the wrong kind shows up as two failures
        // even though the total is right.
        for (int kind = 0; kind < 10; ++kind)
            EXPECT_EQ(in_one_pass.lines_of_kind[kind], by_tokens.lines_of_kind[kind]) << kind;
    }
}
