/*
 * Tokenizes a whole input by trying the active rules of one table at the current position and
 * taking the longest match. reference_scan() owns the state: a position, a start condition and a
 * flag for whether the last byte taken was LF. rules() gives the table, active() filters it by
 * condition, and match() hands the rest of the input to the matcher a rule names. When the input
 * runs out, the current condition decides the token, and scanning starts over at FILE_START until
 * that token is an end token.
 */
#include "reference_scanner.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "scanner/line_tokens.h"

namespace {

// The start conditions of the design, with their end-of-input tokens.
enum condition {
    FILE_START,
    LINE_START,
    LEADING_SPACE,
    // One brace with white space around it and nothing else so far; a second brace moves on to
    // CODE.
    BRACE,
    CODE,
    STRING,
    CHAR,
    // A C comment has closed and the line holds no code yet, so code, a quote or // can still
    // change its kind.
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
};

// Chooses the token for input that stops in condition c. The four literal conditions give tokens
// that do not end the scan, so the caller comes back with FILE_START and adds END_OF_INPUT: a lone
// quote gives CODE_LINE, END_OF_INPUT.
int end_of_input_token(int c)
{
    switch (static_cast<condition>(c)) {
    case FILE_START: return END_OF_INPUT;
    case LINE_START: return FINAL_EMPTY_LINE;
    case LEADING_SPACE: return FINAL_EMPTY_LINE;
    case BRACE: return FINAL_BRACE_LINE;
    case CODE: return FINAL_CODE_LINE;
    case STRING: return CODE_LINE;
    case CHAR: return CODE_LINE;
    case COMMENT_CLOSED: return FINAL_C_COMMENT_LINE;
    case CPP_COMMENT: return FINAL_CPP_COMMENT_LINE;
    case CODE_COMMENT: return FINAL_CODE_C_COMMENT_LINE;
    case CODE_CPP_COMMENT: return FINAL_CODE_CPP_COMMENT_LINE;
    case CODE_BOTH_COMMENTS: return FINAL_CODE_BOTH_COMMENTS_LINE;
    case BOTH_COMMENTS: return FINAL_BOTH_COMMENTS_LINE;
    case C_COMMENT: return FINAL_C_COMMENT_LINE;
    case CODE_IN_C_COMMENT: return FINAL_CODE_C_COMMENT_LINE;
    case STRING_WITH_COMMENT: return CODE_C_COMMENT_LINE;
    case CHAR_WITH_COMMENT: return CODE_C_COMMENT_LINE;
    }
    return 0;
}

bool is_literal(int c) { return c == STRING || c == CHAR || c == STRING_WITH_COMMENT || c == CHAR_WITH_COMMENT; }

using text = std::string_view;

// LF (0x0A) and CR (0x0D) are left out because line ends have rules of their own. NUL to 0x08 are
// left out too, so such a byte counts as code.
bool is_ws(unsigned char c) { return c == 0x09 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x20); }

// Each matcher returns the length of its longest match at the start of s, or 0.
size_t match_literal(text s, text literal) { return s.substr(0, literal.size()) == literal ? literal.size() : 0; }

size_t match_eol(text s)
{
    // The pair is tried first so that CR LF is one line end; taken as a lone CR, it would leave
    // the LF behind.
    if (s.substr(0, 2) == "\r\n") return 2;
    if (!s.empty() && (s[0] == '\r' || s[0] == '\n')) return 1;
    return 0;
}

size_t match_ws_plus(text s)
{
    size_t n = 0;
    while (n < s.size() && is_ws(s[n])) ++n;
    return n;
}

// Takes exactly one brace and stops before a line end or a second brace: "  {  \n" gives 5 and "{
// {" gives 2.
size_t match_ws_brace_ws(text s)
{
    size_t n = match_ws_plus(s);
    if (n >= s.size() || (s[n] != '{' && s[n] != '}')) return 0;
    ++n;
    return n + match_ws_plus(s.substr(n));
}

size_t match_backslash_eol(text s)
{
    if (s.empty() || s[0] != '\\') return 0;
    const size_t eol = match_eol(s.substr(1));
    return eol ? 1 + eol : 0;
}

// CR is accepted after the backslash. For backslash CR LF this gives 2 against 3 from
// match_backslash_eol, so the whole line end is joined; for backslash CR both give 2 and the
// earlier rule wins.
size_t match_backslash_dot(text s) { return s.size() >= 2 && s[0] == '\\' && s[1] != '\n' ? 2 : 0; }

size_t match_not_ws_eol(text s) { return !s.empty() && !is_ws(s[0]) && s[0] != '\r' && s[0] != '\n' ? 1 : 0; }

size_t match_not(text s, char excluded)
{
    return !s.empty() && s[0] != excluded && s[0] != '\r' && s[0] != '\n' ? 1 : 0;
}

// .*{EOL}: to the first LF, or else to the last CR.
size_t match_rest_of_line(text s)
{
    // CRs before the LF belong to the comment. With no LF, " a\rb\rc" gives 5 and leaves "c" for
    // the next line. With neither byte the result is 0, and the catch-all rule then eats the
    // comment byte by byte.
    const size_t lf = s.find('\n');
    if (lf != text::npos) return lf + 1;
    const size_t cr = s.rfind('\r');
    return cr != text::npos ? cr + 1 : 0;
}

// CR matches here, which leaves LF as the one byte that only P_ANY can take.
size_t match_dot(text s) { return !s.empty() && s[0] != '\n' ? 1 : 0; }

enum pattern_kind {
    P_LITERAL,
    P_EOL,
    P_WS_PLUS,
    P_WS_BRACE_WS,
    P_BACKSLASH_EOL,
    P_BACKSLASH_DOT,
    P_NOT_WS_EOL,
    P_NOT_DQ,
    P_NOT_SQ,
    P_REST_OF_LINE,
    P_DOT,
    P_ANY,
};

// One row of the table. An anchored rule applies only at the start of the input or right after an
// LF, which is narrower than being in LINE_START, since a lone CR also leads there.
struct rule {
    int priority;
    std::vector<int> conditions;  // empty: every condition
    bool anchored;
    pattern_kind pattern;
    text literal;
    int enter;  // the condition to enter, or -1 to keep the current one
    int token;  // the token to return, or 0
};

// The order of rows decides ties, so a row cannot be moved freely. A quote at line start matches
// rules 3 and 24 with length 1, and rule 3 must win to open a literal. "//" needs no such help:
// rule 25 matches 2 bytes against 1 for rule 24.
const std::vector<rule>& rules()
{
    static const std::vector<rule> list = {
        {1, {FILE_START, LINE_START}, true, P_WS_PLUS, {}, LEADING_SPACE, 0},
        {2, {FILE_START, LINE_START}, true, P_WS_BRACE_WS, {}, BRACE, 0},
        {3, {FILE_START, LINE_START, LEADING_SPACE, BRACE, CODE}, false, P_LITERAL, "\"", STRING, 0},
        {4, {COMMENT_CLOSED, CODE_COMMENT}, false, P_LITERAL, "\"", STRING_WITH_COMMENT, 0},
        {5, {FILE_START, LINE_START, LEADING_SPACE, BRACE, CODE}, false, P_LITERAL, "'", CHAR, 0},
        {6, {COMMENT_CLOSED, CODE_COMMENT}, false, P_LITERAL, "'", CHAR_WITH_COMMENT, 0},
        {7, {STRING, STRING_WITH_COMMENT}, false, P_BACKSLASH_EOL, {}, -1, 0},
        {8, {CHAR, CHAR_WITH_COMMENT}, false, P_BACKSLASH_EOL, {}, -1, 0},
        {9, {STRING, STRING_WITH_COMMENT}, false, P_BACKSLASH_DOT, {}, -1, 0},
        {10, {CHAR, CHAR_WITH_COMMENT}, false, P_BACKSLASH_DOT, {}, -1, 0},
        {11, {STRING}, false, P_EOL, {}, LINE_START, CODE_LINE},
        {12, {STRING_WITH_COMMENT}, false, P_EOL, {}, LINE_START, CODE_C_COMMENT_LINE},
        {13, {CHAR}, false, P_EOL, {}, LINE_START, CODE_LINE},
        {14, {CHAR_WITH_COMMENT}, false, P_EOL, {}, LINE_START, CODE_C_COMMENT_LINE},
        {15, {STRING, STRING_WITH_COMMENT}, false, P_NOT_DQ, {}, -1, 0},
        {16, {CHAR, CHAR_WITH_COMMENT}, false, P_NOT_SQ, {}, -1, 0},
        {17, {STRING}, false, P_LITERAL, "\"", CODE, 0},
        {18, {STRING_WITH_COMMENT}, false, P_LITERAL, "\"", CODE_COMMENT, 0},
        {19, {CHAR}, false, P_LITERAL, "'", CODE, 0},
        {20, {CHAR_WITH_COMMENT}, false, P_LITERAL, "'", CODE_COMMENT, 0},
        {21, {FILE_START, LINE_START}, true, P_EOL, {}, LINE_START, EMPTY_LINE},
        {22, {LEADING_SPACE}, false, P_EOL, {}, LINE_START, EMPTY_LINE},
        {23, {BRACE}, false, P_EOL, {}, LINE_START, BRACE_LINE},
        {24, {FILE_START, LINE_START, LEADING_SPACE, BRACE}, false, P_NOT_WS_EOL, {}, CODE, 0},
        {25, {FILE_START, LINE_START, LEADING_SPACE, BRACE}, false, P_LITERAL, "//", CPP_COMMENT, 0},
        {26, {CODE}, false, P_LITERAL, "//", CODE_CPP_COMMENT, 0},
        {27, {CODE_COMMENT}, false, P_LITERAL, "//", CODE_BOTH_COMMENTS, 0},
        {28, {COMMENT_CLOSED}, false, P_LITERAL, "//", BOTH_COMMENTS, 0},
        {29, {COMMENT_CLOSED}, false, P_NOT_WS_EOL, {}, CODE_COMMENT, 0},
        {30, {CODE}, false, P_EOL, {}, LINE_START, CODE_LINE},
        {31, {COMMENT_CLOSED}, false, P_EOL, {}, LINE_START, C_COMMENT_LINE},
        {32, {C_COMMENT}, false, P_EOL, {}, -1, C_COMMENT_LINE},
        {33, {CODE_COMMENT}, false, P_EOL, {}, LINE_START, CODE_C_COMMENT_LINE},
        {34, {CODE_IN_C_COMMENT}, false, P_EOL, {}, -1, CODE_C_COMMENT_LINE},
        {35, {CPP_COMMENT}, false, P_REST_OF_LINE, {}, LINE_START, CPP_COMMENT_LINE},
        {36, {CODE_CPP_COMMENT}, false, P_REST_OF_LINE, {}, LINE_START, CODE_CPP_COMMENT_LINE},
        {37, {CODE_BOTH_COMMENTS}, false, P_REST_OF_LINE, {}, LINE_START, CODE_BOTH_COMMENTS_LINE},
        {38, {BOTH_COMMENTS}, false, P_REST_OF_LINE, {}, LINE_START, BOTH_COMMENTS_LINE},
        {39, {FILE_START, LINE_START, COMMENT_CLOSED, LEADING_SPACE, BRACE}, false, P_LITERAL, "/*", C_COMMENT, 0},
        {40, {CODE, CODE_COMMENT}, false, P_LITERAL, "/*", CODE_IN_C_COMMENT, 0},
        {41, {C_COMMENT}, false, P_LITERAL, "*/", COMMENT_CLOSED, 0},
        {42, {CODE_IN_C_COMMENT}, false, P_LITERAL, "*/", CODE_COMMENT, 0},
        {43, {}, false, P_DOT, {}, -1, 0},
        {44, {}, false, P_ANY, {}, -1, 0},
    };
    return list;
}

size_t match(const rule& r, text s)
{
    switch (r.pattern) {
    case P_LITERAL: return match_literal(s, r.literal);
    case P_EOL: return match_eol(s);
    case P_WS_PLUS: return match_ws_plus(s);
    case P_WS_BRACE_WS: return match_ws_brace_ws(s);
    case P_BACKSLASH_EOL: return match_backslash_eol(s);
    case P_BACKSLASH_DOT: return match_backslash_dot(s);
    case P_NOT_WS_EOL: return match_not_ws_eol(s);
    case P_NOT_DQ: return match_not(s, '"');
    case P_NOT_SQ: return match_not(s, '\'');
    case P_REST_OF_LINE: return match_rest_of_line(s);
    case P_DOT: return match_dot(s);
    case P_ANY: return s.empty() ? 0 : 1;
    }
    return 0;
}

bool active(const rule& r, int condition)
{
    if (r.conditions.empty()) return true;
    for (int c : r.conditions)
        if (c == condition) return true;
    return false;
}

}  // namespace

reference_outcome reference_scan(std::string_view input)
{
    reference_outcome outcome;
    int condition = FILE_START;
    // Set again only by an LF. In "a\r\r\n" the second CR is therefore not an empty line: rule 21
    // is anchored, rule 43 swallows the CR, and the last LF falls to rule 44.
    bool at_line_start = true;
    size_t position = 0;
    bool input_used_up = false;
    for (;;) {
        if (position == input.size()) {
            // Recorded on the first arrival only, before the condition is reset; the second round
            // would find FILE_START and overwrite the answer with false.
            if (!input_used_up) outcome.ended_inside_literal = is_literal(condition);
            input_used_up = true;
            const int token = end_of_input_token(condition);
            condition = FILE_START;
            at_line_start = true;
            outcome.tokens.push_back(token);
            // The loop does end, since FILE_START yields END_OF_INPUT on the next round at the
            // latest.
            if (is_end_token(token)) return outcome;
            continue;
        }
        const text rest = input.substr(position);
        const rule* best = nullptr;
        size_t best_length = 0;
        for (const rule& r : rules()) {
            if (!active(r, condition) || (r.anchored && !at_line_start)) continue;
            const size_t length = match(r, rest);
            if (length > best_length) {  // rules are in priority order: ties keep the first
                best = &r;
                best_length = length;
            }
        }
        // Rule 44 has no conditions and matches any remaining byte, so best is set here and the
        // position moves on by at least one.
        position += best_length;
        at_line_start = input[position - 1] == '\n';
        // P_ANY matches a single byte, so the last byte taken is the whole match.
        if (best->priority == 44) outcome.default_rule_bytes.push_back(input[position - 1]);
        if (best->enter >= 0) condition = best->enter;
        if (best->token) {
            outcome.tokens.push_back(best->token);
        }
    }
}
