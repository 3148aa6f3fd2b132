// Guards on the hand-built tables: every byte in exactly one class, every
// transition to a real state, each condition's end token as designed, every
// state reachable and none a copy of another; and the vector masks of the
// fast path against plain loops over the bytes.
#include "scanner/automaton.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <set>
#include <vector>

#include "platform/vector_lanes.h"
#include "scanner/byte_classes.h"
#include "scanner/byte_search.h"
#include "scanner/start_conditions.h"

TEST(byte_classes, every_byte_in_one_class_as_designed)
{
    std::set<int> white_space = {0x09, 0x0B, 0x0C};
    for (int b = 0x0E; b <= 0x20; ++b) white_space.insert(b);
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const int cls = byte_classes[b];
        ASSERT_LT(cls, byte_class_count);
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

TEST(automaton, transitions_reach_real_states_and_return_line_tokens)
{
    for (int state = 0; state < automaton_state_count; ++state) {
        for (int cls = 0; cls < byte_class_count; ++cls) {
            SCOPED_TRACE(std::string(automaton_state_names[state]) + " on class " + std::to_string(cls));
            const automaton_step& s = transitions[state][cls];
            EXPECT_LT(s.next, automaton_state_count);
            EXPECT_NE(s.next, S_FILE_START) << "only the end of the input returns to FILE_START";
            if (s.action == ACTION_RETURN) {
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
                EXPECT_EQ(s.action == ACTION_CPP_CR, cls == CLASS_CR);
            }
        }
    }
}

TEST(automaton, end_of_input_token_of_each_condition_as_designed)
{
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
    ASSERT_EQ(std::size(designed), static_cast<std::size_t>(start_condition_count));
    for (const auto& [condition, token] : designed) {
        SCOPED_TRACE(start_condition_names[condition]);
        EXPECT_EQ(end_of_input_tokens[condition], token);
    }
}

TEST(automaton, every_state_reachable_from_the_start)
{
    std::set<int> reached = {S_FILE_START, state_after_lone_cr};
    std::vector<int> to_visit(reached.begin(), reached.end());
    while (!to_visit.empty()) {
        const int state = to_visit.back();
        to_visit.pop_back();
        for (int cls = 0; cls < byte_class_count; ++cls)
            if (reached.insert(transitions[state][cls].next).second) to_visit.push_back(transitions[state][cls].next);
    }
    for (int state = 0; state < automaton_state_count; ++state)
        EXPECT_TRUE(reached.count(state)) << automaton_state_names[state] << " cannot be reached";
}

TEST(automaton, no_state_is_a_copy_of_another)
{
    const auto same_step = [](const automaton_step& a, const automaton_step& b) {
        return a.next == b.next && a.action == b.action && a.token == b.token;
    };
    for (int a = 0; a < automaton_state_count; ++a) {
        for (int b = a + 1; b < automaton_state_count; ++b) {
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
    std::mt19937 random(7);
    for (int round = 0; round < 10000; ++round) {
        byte_vector mask{};
        std::uint64_t expected = 0;
        for (int lane = 0; lane < 16; ++lane) {
            const bool set = random() % 2;
            mask[lane] = set ? 0xFF : 0x00;
            if (set) expected |= std::uint64_t{1} << lane;
        }
        ASSERT_EQ(lane_bits_portable(mask), expected);
        ASSERT_EQ(lane_bits(mask), expected);
    }
}

// The white-space mask is the class table's white space, for every byte at every place of a window.
TEST(byte_search, white_space_mask_is_the_white_space_class)
{
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        const bool white = byte_classes[byte] == CLASS_WHITE_SPACE;
        for (int place = 0; place < 64; ++place) {
            unsigned char window[64];
            for (int i = 0; i < 64; ++i) window[i] = i == place ? static_cast<unsigned char>(byte) : 'x';
            ASSERT_EQ(white_space_mask(window), white ? std::uint64_t{1} << place : 0) << "at " << place;
        }
    }
}

TEST(byte_search, stop_byte_mask_marks_exactly_the_stop_bytes)
{
    std::mt19937 random(9);
    for (int round = 0; round < 2000; ++round) {
        unsigned char bytes[5];
        const int count = 1 + static_cast<int>(random() % 5);
        for (int i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(random());
        const stop_bytes stops = make_stop_bytes(bytes, count);
        unsigned char window[64];
        std::uint64_t expected = 0;
        for (int i = 0; i < 64; ++i) {
            window[i] = random() % 3 ? bytes[random() % count] : static_cast<unsigned char>(random());
            for (int k = 0; k < count; ++k)
                if (window[i] == bytes[k]) expected |= std::uint64_t{1} << i;
        }
        ASSERT_EQ(stop_byte_mask(window, stops), expected);
    }
}
