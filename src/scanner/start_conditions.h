// The scanner's start conditions: the mode it is in, which decides the rules in
// play and the token that a line end or the end of the input returns.
#pragma once

#include <cstdint>

enum start_condition : std::uint8_t {
    FILE_START,
    LINE_START,
    LEADING_SPACE,
    BRACE,
    CODE,
    STRING,
    CHAR,
    COMMENT_CLOSED,
    CPP_COMMENT,
    CODE_COMMENT,
    CODE_CPP_COMMENT,
    CODE_BOTH_COMMENTS,
    BOTH_COMMENTS,
    C_COMMENT,
    CODE_IN_C_COMMENT,
    STRING_WITH_COMMENT,
    CHAR_WITH_COMMENT,
    start_condition_count
};

// The token that the end of the input returns in each condition.
inline constexpr int end_of_input_tokens[] = {
    1000,  // FILE_START: END_OF_INPUT
    1001,  // LINE_START
    1001,  // LEADING_SPACE
    1002,  // BRACE
    1003,  // CODE
    3,     // STRING: a plain CODE_LINE, END_OF_INPUT follows
    3,     // CHAR
    1004,  // COMMENT_CLOSED
    1005,  // CPP_COMMENT
    1007,  // CODE_COMMENT
    1008,  // CODE_CPP_COMMENT
    1009,  // CODE_BOTH_COMMENTS
    1006,  // BOTH_COMMENTS
    1004,  // C_COMMENT
    1007,  // CODE_IN_C_COMMENT
    7,     // STRING_WITH_COMMENT: a plain CODE_C_COMMENT_LINE, END_OF_INPUT follows
    7,     // CHAR_WITH_COMMENT
};
static_assert(sizeof end_of_input_tokens / sizeof end_of_input_tokens[0] == start_condition_count);
