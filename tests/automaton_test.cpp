// Guards on the hand-built tables: every byte in exactly one class, every
// transition to a real state, each condition's end token as designed, every
// state reachable and none a copy of another; and the vector masks of the
// fast path against plain loops over the bytes.
#include "scanner/automaton.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/vector_lanes.h"
#include "scanner/block_classes.h"
#include "scanner/byte_classes.h"
#include "scanner/fast_runs.h"
#include "scanner/run_derivation.h"
#include "scanner/scan_width.h"
#include "scanner/start_conditions.h"
#include "state_names.h"

namespace {

// Indexed by a run's kind, so the order must follow the values of the RUN_ constants: a kind put
// in between needs its name at the same place.
const char* const run_kind_names[] = {"step", "staying", "code lines", "C comment", "literal", "C++ comment"};

// One line per state: its name and what the fast path does in it.
std::vector<std::string> describe_fast_runs(const fast_runs& runs)
{
    std::vector<std::string> lines;
    for (int s = 0; s < automaton_state_count; ++s) {
        const state_run& run = runs.of_state[s];
        std::string line = std::string(automaton_state_names[s]) + ": " + run_kind_names[run.kind];
        // Only this kind has targets for comment and quote openers. A target of 0 is read as none,
        // which works because state 0 is FILE_START, a state that no transition may enter.
        // LINE_START, for one, has all five targets and so lists each of them.
        if (run.kind == RUN_CODE_LINES) {
            if (run.slash_slash) line += std::string(", // to ") + automaton_state_names[run.slash_slash];
            if (run.slash_star) line += std::string(", /* to ") + automaton_state_names[run.slash_star];
            if (run.slash_star_closed)
                line += std::string(", /* */ to ") + automaton_state_names[run.slash_star_closed];
            if (run.opens[0]) line += std::string(", \" to ") + automaton_state_names[run.opens[0]];
            if (run.opens[1]) line += std::string(", ' to ") + automaton_state_names[run.opens[1]];
        }
        if (run.kind == RUN_C_COMMENT && run.star_slash_to_code_lines)
            line += std::string(", */ to ") + automaton_state_names[run.closed_state];
        // The flag is shown for these two kinds alone; the texts of the other kinds say nothing
        // about CR LF.
        if ((run.kind == RUN_CODE_LINES || run.kind == RUN_C_COMMENT) && run.cr_lf) line += ", CR LF";
        // The runs hold a single state number for this, so at most one line of the list can end
        // this way, and only while lines_repeat is set.
        if (runs.lines_repeat && runs.repeating_lines == s) line += ", repeating lines";
        lines.push_back(line);
    }
    return lines;
}

// One mask per class, from any form of a block.
struct block_masks {
    // Bit i stands for byte i of the 64-byte block, so the masks of a block must not overlap and
    // together must fill all 64 bits.
    std::uint64_t of_class[byte_class_count];
};

// The block types need no common base: the template asks only for any_of and low_range, which lets
// one body check every width in the same way.
template <class block>
void masks_of_block(const block& b, block_masks& m)
{
    // A class without code bits is passed over and its mask stays unwritten. The two assignments
    // after the loop fill white space and other, since the caller hands over masks that are not
    // cleared.
    for (int cls = 0; cls < byte_class_count; ++cls)
        if (class_code_bits[cls]) m.of_class[cls] = b.any_of(class_code_bits[cls]);
    // White space lies between 0x09 and 0x20, and so do LF (0x0A) and CR (0x0D). Their masks are
    // taken out here, so the loop must have filled them first.
    m.of_class[CLASS_WHITE_SPACE] = b.low_range & ~(m.of_class[CLASS_LF] | m.of_class[CLASS_CR]);
    // What is left over: bytes with no code bit at all that are not white space either, such as
    // 0x00 or a letter. It reads the white space mask, so it has to come last.
    m.of_class[CLASS_OTHER] = ~(b.any_of(0xFF) | m.of_class[CLASS_WHITE_SPACE]);
}

// Any form by its width: the width must run on this processor.
void classify_block(scan_width width, const unsigned char* bytes, block_masks& m)
{
#if defined(TALLYX_X86_WIDTHS)
    if (width == scan_width::avx2) {
        avx2_block b;
        b.load(bytes);
        return masks_of_block(b, m);
    }
    if (width == scan_width::sse2) {
        sse2_block b;
        b.load(bytes);
        return masks_of_block(b, m);
    }
#endif
    (void)width;
    // Taken for any width that no branch above returned for, and the only form where the x86
    // widths are not built. A new width needs its own branch, or this form would be tested in its
    // place.
    portable_block b;
    b.load(bytes);
    masks_of_block(b, m);
}

}  // namespace

// Works out each byte's class a second time from plain comparisons, independently of the table, so
// that a slip in a table entry shows up with the byte's number in the trace.
TEST(byte_classes, every_byte_in_one_class_as_designed)
{
    // The gaps are deliberate: 0x0A and 0x0D have classes of their own. The loop adds 0x0E up to
    // and including the space, 0x20, while 0x00 to 0x08 stay in the class other.
    std::set<int> white_space = {0x09, 0x0B, 0x0C};
    for (int b = 0x0E; b <= 0x20; ++b) white_space.insert(b);
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const int cls = byte_classes[b];
        ASSERT_LT(cls, byte_class_count);
        // Stands for every byte that no branch below picks out: letters, digits, the remaining
        // punctuation, 0x00 to 0x08 and everything from 0x7F up.
        int expected = CLASS_OTHER;
        if (b == 0x0A)
            expected = CLASS_LF;
        else if (b == 0x0D)
            expected = CLASS_CR;
        else if (white_space.count(b))
            expected = CLASS_WHITE_SPACE;
        else if (b == '"')
            expected = CLASS_DOUBLE_QUOTE;
        else if (b == '\'')
            expected = CLASS_SINGLE_QUOTE;
        else if (b == '*')
            expected = CLASS_ASTERISK;
        else if (b == '/')
            expected = CLASS_SLASH;
        else if (b == '\\')
            expected = CLASS_BACKSLASH;
        else if (b == '{' || b == '}')
            expected = CLASS_BRACE;
        EXPECT_EQ(cls, expected);
    }
}

// Checks each cell of the table by itself, one per state and class; whether the states hang
// together is left to the reachability test.
TEST(automaton, transitions_reach_real_states_and_return_line_tokens)
{
    for (int state = 0; state < automaton_state_count; ++state) {
        for (int cls = 0; cls < byte_class_count; ++cls) {
            SCOPED_TRACE(std::string(automaton_state_names[state]) + " on class " + std::to_string(cls));
            const automaton_step& s = transitions[state][cls];
            EXPECT_LT(s.next, automaton_state_count);
            EXPECT_NE(s.next, S_FILE_START) << "only the end of the input returns to FILE_START";
            // A token belongs to this action alone. Any other step must carry 0, so a token left
            // behind in a cell whose action was changed is caught.
            if (s.action == ACTION_RETURN) {
                // The two bounds rely on the line tokens being numbered in one run from EMPTY_LINE
                // to CODE_BOTH_COMMENTS_LINE; a new line token has to be placed between them.
                EXPECT_GE(s.token, EMPTY_LINE);
                EXPECT_LE(s.token, CODE_BOTH_COMMENTS_LINE);
                EXPECT_TRUE(cls == CLASS_LF || cls == CLASS_CR) << "only a line end returns a token";
            } else {
                EXPECT_EQ(s.token, 0);
            }
            if (s.action == ACTION_DEFAULT_RULE) {
                EXPECT_EQ(cls, CLASS_LF);
            }
            if (s.action == ACTION_CPP_CR || s.action == ACTION_CPP_BYTE) {
                EXPECT_EQ(s.next, state) << "a byte inside a C++ comment match leaves its state as it is";
                // Comparing the two truths ties them both ways: ACTION_CPP_CR must stand on CR and
                // ACTION_CPP_BYTE on any other class. ACTION_CPP_BYTE on CR would give false
                // against true and fail.
                EXPECT_EQ(s.action == ACTION_CPP_CR, cls == CLASS_CR);
            }
        }
    }
}

TEST(automaton, end_of_input_token_of_each_condition_as_designed)
{
    // Each row names its condition, so the order is free. An unfinished literal ends in an
    // ordinary line token (STRING in CODE_LINE), the other conditions in a FINAL_ one, except
    // FILE_START: an input that ends there has no line to count.
    const std::pair<start_condition, int> designed[] = {
        {FILE_START, END_OF_INPUT},
        {LINE_START, FINAL_EMPTY_LINE},
        {LEADING_SPACE, FINAL_EMPTY_LINE},
        {BRACE, FINAL_BRACE_LINE},
        {CODE, FINAL_CODE_LINE},
        {STRING, CODE_LINE},
        {CHAR, CODE_LINE},
        {COMMENT_CLOSED, FINAL_C_COMMENT_LINE},
        {CPP_COMMENT, FINAL_CPP_COMMENT_LINE},
        {CODE_COMMENT, FINAL_CODE_C_COMMENT_LINE},
        {CODE_CPP_COMMENT, FINAL_CODE_CPP_COMMENT_LINE},
        {CODE_BOTH_COMMENTS, FINAL_CODE_BOTH_COMMENTS_LINE},
        {BOTH_COMMENTS, FINAL_BOTH_COMMENTS_LINE},
        {C_COMMENT, FINAL_C_COMMENT_LINE},
        {CODE_IN_C_COMMENT, FINAL_CODE_C_COMMENT_LINE},
        {STRING_WITH_COMMENT, CODE_C_COMMENT_LINE},
        {CHAR_WITH_COMMENT, CODE_C_COMMENT_LINE},
    };
    // A condition added to the scanner without a row here makes the sizes differ, so its end token
    // cannot be left out of the test.
    ASSERT_EQ(std::size(designed), static_cast<std::size_t>(start_condition_count));
    for (const auto& [condition, token] : designed) {
        SCOPED_TRACE(start_condition_names[condition]);
        EXPECT_EQ(end_of_input_tokens[condition], token);
    }
}

TEST(automaton, every_state_reachable_from_the_start)
{
    // Two roots: state_after_lone_cr counts as reached from the outset, whether or not a
    // transition leads to it.
    std::set<int> reached = {S_FILE_START, state_after_lone_cr};
    std::vector<int> to_visit(reached.begin(), reached.end());
    while (!to_visit.empty()) {
        const int state = to_visit.back();
        to_visit.pop_back();
        // The insertion succeeds only the first time a state is met, so each state is queued once
        // and the loop ends, although many transitions lead back to states already seen.
        for (int cls = 0; cls < byte_class_count; ++cls)
            if (reached.insert(transitions[state][cls].next).second) to_visit.push_back(transitions[state][cls].next);
    }
    for (int state = 0; state < automaton_state_count; ++state)
        EXPECT_TRUE(reached.count(state)) << automaton_state_names[state] << " cannot be reached";
}

TEST(automaton, no_state_is_a_copy_of_another)
{
    // Must compare every field of a step that changes the scan; states that differ only in a field
    // left out here would be taken for copies.
    const auto same_step = [](const automaton_step& a, const automaton_step& b) {
        return a.next == b.next && a.action == b.action && a.token == b.token;
    };
    for (int a = 0; a < automaton_state_count; ++a) {
        // Starting after a takes each pair once and never sets a state against itself.
        for (int b = a + 1; b < automaton_state_count; ++b) {
            // Equal rows alone do not make a copy: states with different end tokens are still
            // needed apart. Targets are compared as numbers, so two states that each stay in
            // themselves on some class count as different.
            bool same_row = end_of_input_token(a) == end_of_input_token(b);
            for (int cls = 0; same_row && cls < byte_class_count; ++cls)
                same_row = same_step(transitions[a][cls], transitions[b][cls]);
            EXPECT_FALSE(same_row) << automaton_state_names[a] << " and " << automaton_state_names[b]
                                   << " have one row and one end token";
        }
    }
}

TEST(vector_lanes, lane_bits_give_one_bit_per_set_lane)
{
    // The fixed seed gives the same masks on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 10000; ++round) {
        byte_vector mask{};
        std::uint64_t expected = 0;
        for (int lane = 0; lane < 16; ++lane) {
            const bool set = random() % 2;
            // A lane is all ones or all zeros, the form that a vector comparison gives. Lane n
            // sets bit n: with only lanes 0 and 3 set, the expected bits are 1 + 8 = 9.
            mask[lane] = set ? 0xFF : 0x00;
            if (set) expected |= std::uint64_t{1} << lane;
        }
        ASSERT_EQ(lane_bits_portable(mask), expected);
#if defined(TALLYX_X86_WIDTHS)
        ASSERT_EQ(lane_bits_sse2(mask), expected);
#endif
    }
}

// Each form of the block masks puts every byte, at every place of a block and
// beside every other byte, in the class that the class table gives it.
TEST(block_masks, every_width_gives_each_byte_its_class)
{
    // Only widths from this list may be passed on, since classify_block runs the instructions of
    // the width it is given without asking the processor.
    for (scan_width width : scan_widths_here()) {
        SCOPED_TRACE(scan_width_name(width));
        for (int byte = 0; byte < 256; ++byte) {
            for (int place = 0; place < 64; ++place) {
                alignas(32) unsigned char block[64];
                // The neighbours differ from each other and from the byte under test: i stays
                // below 64 and so never cancels 0x5A. For byte 0x00, places 1 and 2 hold 0x5B and
                // 0x58.
                for (int i = 0; i < 64; ++i)
                    block[i] =
                        i == place ? static_cast<unsigned char>(byte) : static_cast<unsigned char>(byte ^ 0x5A ^ i);
                // Not cleared, so masks_of_block has to write the mask of every class before the
                // checks read it.
                block_masks m;
                classify_block(width, block, m);
                // Looks at all 64 places, not just the tested one, and asks for a 0 in the masks
                // of the other classes as well as a 1 in the right one.
                for (int i = 0; i < 64; ++i)
                    for (int cls = 0; cls < byte_class_count; ++cls)
                        ASSERT_EQ((m.of_class[cls] >> i) & 1, byte_classes[block[i]] == cls ? 1u : 0u)
                            << "byte " << static_cast<int>(block[i]) << " at " << i << ", class " << cls;
            }
        }
    }
}

// The runs the fast path derives from the table, state by state. A table
// change that a run no longer follows drops that state back to stepping: this
// list then changes, so a slower fast path cannot go unnoticed.
TEST(fast_runs, derived_from_the_table_as_expected)
{
    // One element per state, in the order of the state numbers and worded exactly as
    // describe_fast_runs writes it. Adjacent literals join into one string, so an entry split over
    // two lines has its comma only at the end.
    const std::vector<std::string> expected = {
        "FILE_START: step",
        "LINE_START: code lines, // to CPP_COMMENT, /* to C_COMMENT, /* */ to COMMENT_CLOSED, \" to STRING, ' to "
        "CHAR, CR LF, repeating lines",
        "LINE_START_NOBOL: staying",
        "LINE_START_CR: step",
        "BRACE: code lines, // to CPP_COMMENT, /* to C_COMMENT, /* */ to COMMENT_CLOSED, \" to STRING, ' to CHAR, "
        "CR LF",
        "START_SLASH: step",
        "CODE: code lines, // to CODE_CPP_COMMENT, /* to CODE_IN_C_COMMENT, /* */ to CODE_COMMENT, \" to STRING, ' "
        "to CHAR, CR LF",
        "CODE_SLASH: step",
        "STRING: literal",
        "STRING_ESCAPE: step",
        "STRING_ESCAPE_CR: step",
        "CHAR: literal",
        "CHAR_ESCAPE: step",
        "CHAR_ESCAPE_CR: step",
        "COMMENT_CLOSED: code lines, // to BOTH_COMMENTS, /* to C_COMMENT, /* */ to COMMENT_CLOSED, \" to "
        "STRING_WITH_COMMENT, ' to CHAR_WITH_COMMENT, CR LF",
        "COMMENT_CLOSED_SLASH: step",
        "CODE_COMMENT: code lines, // to CODE_BOTH_COMMENTS, /* to CODE_IN_C_COMMENT, /* */ to CODE_COMMENT, \" to "
        "STRING_WITH_COMMENT, ' to CHAR_WITH_COMMENT, CR LF",
        "CODE_COMMENT_SLASH: step",
        "C_COMMENT: C comment, */ to COMMENT_CLOSED, CR LF",
        "C_COMMENT_STAR: staying",
        "C_COMMENT_CR: step",
        "CODE_IN_C_COMMENT: C comment, */ to CODE_COMMENT, CR LF",
        "CODE_IN_C_COMMENT_STAR: staying",
        "CODE_IN_C_COMMENT_CR: step",
        "STRING_WITH_COMMENT: literal",
        "STRING_WITH_COMMENT_ESCAPE: step",
        "STRING_WITH_COMMENT_ESCAPE_CR: step",
        "CHAR_WITH_COMMENT: literal",
        "CHAR_WITH_COMMENT_ESCAPE: step",
        "CHAR_WITH_COMMENT_ESCAPE_CR: step",
        "CPP_COMMENT: C++ comment",
        "CODE_CPP_COMMENT: C++ comment",
        "CODE_BOTH_COMMENTS: C++ comment",
        "BOTH_COMMENTS: C++ comment",
    };
    const std::vector<std::string> derived = describe_fast_runs(derived_runs);
    // Stops here on a different number of states, because the loop indexes both lists by the
    // length of the expected one.
    ASSERT_EQ(derived.size(), expected.size());
    for (std::size_t state = 0; state < expected.size(); ++state) EXPECT_EQ(derived[state], expected[state]);
}
