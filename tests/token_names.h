// Token sequences printed by name, so that a failing case reads like its table row.
#pragma once

#include <string>
#include <vector>

#include "scanner/line_tokens.h"

// Turns line tokens into readable text, so that two sequences can be compared and reported as
// strings. token_names passes its tokens in order through token_name and joins the results with
// single spaces; an empty sequence gives an empty string.
inline std::string token_name(int token)
{
    // Indexed by line kind, 1 to 9. Slot 0 only fills the gap, since the range check below returns
    // before it could be used.
    static const char* const names[] = {"?",
                                        "EMPTY_LINE",
                                        "BRACE_LINE",
                                        "CODE_LINE",
                                        "C_COMMENT_LINE",
                                        "CPP_COMMENT_LINE",
                                        "BOTH_COMMENTS_LINE",
                                        "CODE_C_COMMENT_LINE",
                                        "CODE_CPP_COMMENT_LINE",
                                        "CODE_BOTH_COMMENTS_LINE"};
    if (token == END_OF_INPUT) return "END_OF_INPUT";
    const int kind = line_kind(token);
    std::string name;
    // The raw number follows the question mark, so two different unknown tokens stay distinct in a
    // comparison.
    if (kind < 1 || kind > 9) return name.append("?").append(std::to_string(token));
    if (token > END_OF_INPUT) name.append("FINAL_");
    return name.append(names[kind]);
}

inline std::string token_names(const std::vector<int>& tokens)
{
    std::string text;
    for (int token : tokens) {
        if (!text.empty()) text.push_back(' ');
        text.append(token_name(token));
    }
    return text;
}
