// Guards on the hand-built tables: every byte in exactly one class, every
// transition to a real state, every state's condition and end token defined.
#include "scanner/automaton.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "platform/vector_lanes.h"
#include "scanner/byte_classes.h"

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
        }
        const int end = end_of_input_token(state);
        EXPECT_TRUE(end >= END_OF_INPUT || end == CODE_LINE || end == CODE_C_COMMENT_LINE)
            << automaton_state_names[state] << " in "
            << start_condition_names[condition_of(static_cast<automaton_state>(state))];
    }
}

TEST(vector_lanes, portable_lane_bits_agree_with_the_processor_form)
{
    std::mt19937 random(7);
    for (int round = 0; round < 10000; ++round) {
        byte_vector mask{};
        for (int lane = 0; lane < 16; ++lane) mask[lane] = random() % 2 ? 0xFF : 0x00;
        ASSERT_EQ(lane_bits_portable(mask), lane_bits(mask));
    }
}
