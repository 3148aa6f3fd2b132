// The codes the line scanner returns: one per line, naming its kind, and the
// end-of-input codes (1000, and 1000 plus the kind for a last line that the end
// of the input ended instead of a line end).
#pragma once

enum line_token : int {
    EMPTY_LINE = 1,
    BRACE_LINE = 2,
    CODE_LINE = 3,
    C_COMMENT_LINE = 4,
    CPP_COMMENT_LINE = 5,
    BOTH_COMMENTS_LINE = 6,
    CODE_C_COMMENT_LINE = 7,
    CODE_CPP_COMMENT_LINE = 8,
    CODE_BOTH_COMMENTS_LINE = 9,

    END_OF_INPUT = 1000,
    FINAL_EMPTY_LINE = 1001,
    FINAL_BRACE_LINE = 1002,
    FINAL_CODE_LINE = 1003,
    FINAL_C_COMMENT_LINE = 1004,
    FINAL_CPP_COMMENT_LINE = 1005,
    FINAL_BOTH_COMMENTS_LINE = 1006,
    FINAL_CODE_C_COMMENT_LINE = 1007,
    FINAL_CODE_CPP_COMMENT_LINE = 1008,
    FINAL_CODE_BOTH_COMMENTS_LINE = 1009,
};

// The kind of line a token stands for (1 to 9), or 0 for END_OF_INPUT.
constexpr int line_kind(int token) { return token >= END_OF_INPUT ? token - END_OF_INPUT : token; }

// True for the codes that end a file's token stream.
constexpr bool is_end_token(int token) { return token >= END_OF_INPUT; }
