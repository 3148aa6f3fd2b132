// The scanner's rules compiled by hand into one deterministic automaton over
// byte classes. A state is a start condition together with the part of a
// match that is still open (a slash that may start a comment marker, an
// asterisk that may close one, a CR that an LF may join, a backslash in a
// literal). Because those open parts are states of their own, every
// transition knows at once which rule won, and the automaton never backs up,
// with one exception that the engine handles: the C++ comment conditions,
// whose one match runs to the first LF, or else to the last CR of the input.
//
// The rules are numbered by priority, 1 to 44; each case of step() names the
// rules it carries out. White space at the beginning of a line (rules 1 and
// 2 while a brace may still follow) leaves the automaton in S_LINE_START: in
// LEADING_SPACE every byte does what it does at a line start, and the end of
// the input gives the same token there.
#pragma once

#include <array>
#include <cstdint>

#include "byte_classes.h"
#include "line_tokens.h"
#include "start_conditions.h"

enum automaton_state : std::uint8_t {
    S_FILE_START,        // beginning of a file (beginning-of-line flag set)
    S_LINE_START,        // after a line end that ended with LF (flag set)
    S_LINE_START_NOBOL,  // after a line that ended with a lone CR (flag clear)
    S_LINE_START_CR,     // just after a CR that ended a line: an LF may still join it
    S_BRACE,
    S_START_SLASH,  // a slash on a line with nothing but white space or a brace before it
    S_CODE,
    S_CODE_SLASH,
    S_STRING,
    S_STRING_ESCAPE,
    S_STRING_ESCAPE_CR,
    S_CHAR,
    S_CHAR_ESCAPE,
    S_CHAR_ESCAPE_CR,
    S_COMMENT_CLOSED,
    S_COMMENT_CLOSED_SLASH,
    S_CODE_COMMENT,
    S_CODE_COMMENT_SLASH,
    S_C_COMMENT,
    S_C_COMMENT_STAR,
    S_C_COMMENT_CR,
    S_CODE_IN_C_COMMENT,
    S_CODE_IN_C_COMMENT_STAR,
    S_CODE_IN_C_COMMENT_CR,
    S_STRING_WITH_COMMENT,
    S_STRING_WITH_COMMENT_ESCAPE,
    S_STRING_WITH_COMMENT_ESCAPE_CR,
    S_CHAR_WITH_COMMENT,
    S_CHAR_WITH_COMMENT_ESCAPE,
    S_CHAR_WITH_COMMENT_ESCAPE_CR,
    S_CPP_COMMENT,
    S_CODE_CPP_COMMENT,
    S_CODE_BOTH_COMMENTS,
    S_BOTH_COMMENTS,
    automaton_state_count
};

// What a transition does besides moving to the next state.
enum step_action : std::uint8_t {
    ACTION_NONE,
    ACTION_RETURN,        // a line ended: return the transition's token
    ACTION_DEFAULT_RULE,  // no rule matched the byte: copy it to standard output
    ACTION_CPP_CR,        // a CR inside a C++ comment match: the match may end here
    ACTION_CPP_BYTE,      // any other byte but LF inside a C++ comment match
};

struct automaton_step {
    std::uint8_t next;
    std::uint8_t action;
    std::uint8_t token;
    std::uint8_t unused = 0;  // four bytes a step: a row indexes with a shift
};

// The start condition that a state belongs to: the one whose end-of-input
// token applies when the input ends in that state, with any open part of a
// match taken by the rule that the bytes so far satisfy.
constexpr start_condition condition_of(automaton_state state)
{
    switch (state) {
    case S_FILE_START: return FILE_START;
    case S_LINE_START:
    case S_LINE_START_NOBOL:
    case S_LINE_START_CR: return LINE_START;  // and LEADING_SPACE, which ends alike
    case S_BRACE: return BRACE;
    case S_START_SLASH:  // a lone slash there is code
    case S_CODE:
    case S_CODE_SLASH: return CODE;
    case S_STRING:
    case S_STRING_ESCAPE:
    case S_STRING_ESCAPE_CR: return STRING;
    case S_CHAR:
    case S_CHAR_ESCAPE:
    case S_CHAR_ESCAPE_CR: return CHAR;
    case S_COMMENT_CLOSED: return COMMENT_CLOSED;
    case S_COMMENT_CLOSED_SLASH:  // a lone slash after a closed comment is code
    case S_CODE_COMMENT:
    case S_CODE_COMMENT_SLASH: return CODE_COMMENT;
    case S_C_COMMENT:
    case S_C_COMMENT_STAR:
    case S_C_COMMENT_CR: return C_COMMENT;
    case S_CODE_IN_C_COMMENT:
    case S_CODE_IN_C_COMMENT_STAR:
    case S_CODE_IN_C_COMMENT_CR: return CODE_IN_C_COMMENT;
    case S_STRING_WITH_COMMENT:
    case S_STRING_WITH_COMMENT_ESCAPE:
    case S_STRING_WITH_COMMENT_ESCAPE_CR: return STRING_WITH_COMMENT;
    case S_CHAR_WITH_COMMENT:
    case S_CHAR_WITH_COMMENT_ESCAPE:
    case S_CHAR_WITH_COMMENT_ESCAPE_CR: return CHAR_WITH_COMMENT;
    case S_CPP_COMMENT: return CPP_COMMENT;
    case S_CODE_CPP_COMMENT: return CODE_CPP_COMMENT;
    case S_CODE_BOTH_COMMENTS: return CODE_BOTH_COMMENTS;
    case S_BOTH_COMMENTS: return BOTH_COMMENTS;
    case automaton_state_count: break;
    }
    return FILE_START;
}

// Where scanning goes on after a line that a lone CR ended: a C++ comment
// match that ends at its last CR leaves the bytes after it to this state.
inline constexpr automaton_state state_after_lone_cr = S_LINE_START_NOBOL;

// The four C++ comment states take everything to the line end as one match.
constexpr bool is_cpp_comment_state(int state) { return state >= S_CPP_COMMENT && state <= S_BOTH_COMMENTS; }

// The line token that ends a C++ comment match in each of the four states.
constexpr line_token cpp_comment_token(int state)
{
    switch (state) {
    case S_CPP_COMMENT: return CPP_COMMENT_LINE;
    case S_CODE_CPP_COMMENT: return CODE_CPP_COMMENT_LINE;
    case S_CODE_BOTH_COMMENTS: return CODE_BOTH_COMMENTS_LINE;
    default: return BOTH_COMMENTS_LINE;
    }
}

namespace automaton_detail {

constexpr automaton_step go(automaton_state next) { return {next, ACTION_NONE, 0}; }

// A line end: LF leaves the beginning-of-line flag set, a CR leaves the
// decision to the next byte (an LF there joins the line end).
constexpr automaton_step line_end(byte_class cls, line_token token, automaton_state after_lf, automaton_state after_cr)
{
    return {static_cast<std::uint8_t>(cls == CLASS_LF ? after_lf : after_cr), ACTION_RETURN,
            static_cast<std::uint8_t>(token)};
}

constexpr automaton_step step(automaton_state state, byte_class cls);

// Bytes at a line start (or after leading white space or a brace) once the
// anchored rules are out of play: a quote opens a literal (rules 3, 5), a
// slash may start a comment marker (rules 25, 39), any other byte that is not
// white space starts code (rule 24); white space stays (the catch-all, 43).
constexpr automaton_step start_of_code(byte_class cls, automaton_state stay)
{
    switch (cls) {
    case CLASS_DOUBLE_QUOTE: return go(S_STRING);
    case CLASS_SINGLE_QUOTE: return go(S_CHAR);
    case CLASS_SLASH: return go(S_START_SLASH);
    case CLASS_WHITE_SPACE: return go(stay);
    default: return go(S_CODE);
    }
}

// Inside a literal: a backslash escapes the next byte (rules 7 to 10), the
// closing quote ends the literal (17 to 20), a line end ends the line with the
// literal still open (11 to 14), any other byte stays (15, 16).
constexpr automaton_step literal(byte_class cls, byte_class quote, automaton_state escape, automaton_state closed,
                                 line_token token, automaton_state stay)
{
    if (cls == quote) return go(closed);
    if (cls == CLASS_BACKSLASH) return go(escape);
    if (cls == CLASS_LF || cls == CLASS_CR) return line_end(cls, token, S_LINE_START, S_LINE_START_CR);
    return go(stay);
}

// A backslash in a literal takes the next byte (rules 9, 10); a CR taken so
// may take an LF too (rules 7, 8).
constexpr automaton_step literal_escape(byte_class cls, automaton_state escape_cr, automaton_state literal_state)
{
    return go(cls == CLASS_CR ? escape_cr : literal_state);
}

constexpr automaton_step literal_escape_cr(byte_class cls, automaton_state literal_state)
{
    return cls == CLASS_LF ? go(literal_state) : step(literal_state, cls);
}

// Inside a C comment: an asterisk may close it (rules 41, 42), a line end
// returns the comment's token and the comment goes on (32, 34), any other
// byte stays (43).
constexpr automaton_step c_comment(byte_class cls, automaton_state star, automaton_state after_cr, line_token token,
                                   automaton_state stay)
{
    if (cls == CLASS_ASTERISK) return go(star);
    if (cls == CLASS_LF || cls == CLASS_CR) return line_end(cls, token, stay, after_cr);
    return go(stay);
}

constexpr automaton_step c_comment_star(byte_class cls, automaton_state closed, automaton_state star,
                                        automaton_state comment)
{
    if (cls == CLASS_SLASH) return go(closed);
    if (cls == CLASS_ASTERISK) return go(star);
    return step(comment, cls);
}

constexpr automaton_step c_comment_cr(byte_class cls, automaton_state comment)
{
    return cls == CLASS_LF ? go(comment) : step(comment, cls);
}

// A slash that may start "//" (rules 25 to 28) or "/*" (39, 40); any other
// byte leaves the slash to the one-byte rule of the condition (fallback: 24,
// 29 or the catch-all) and is taken from there.
constexpr automaton_step slash(byte_class cls, automaton_state cpp, automaton_state c, automaton_state fallback)
{
    if (cls == CLASS_SLASH) return go(cpp);
    if (cls == CLASS_ASTERISK) return go(c);
    return step(fallback, cls);
}

constexpr automaton_step step(automaton_state state, byte_class cls)
{
    const bool line_end_byte = cls == CLASS_LF || cls == CLASS_CR;
    switch (state) {
    case S_FILE_START:
    case S_LINE_START:
        // Beginning-of-line flag set. 21: a line end is an empty line. 1, 2:
        // white space, then a brace or not; either way the line goes on as at
        // its start. 2: a brace. The rest as after leading white space.
        if (line_end_byte) return line_end(cls, EMPTY_LINE, S_LINE_START, S_LINE_START_CR);
        if (cls == CLASS_WHITE_SPACE) return go(S_LINE_START);
        if (cls == CLASS_BRACE) return go(S_BRACE);
        return start_of_code(cls, S_LINE_START);
    case S_LINE_START_NOBOL:
        // Flag clear, after a lone CR: no anchored rule. 43 takes white space
        // and CR, 44 (the default rule) an LF; 3, 5, 24, 25, 39 the rest, a
        // brace being code (24).
        if (cls == CLASS_LF) return {S_LINE_START, ACTION_DEFAULT_RULE, 0};
        if (cls == CLASS_CR) return go(S_LINE_START_NOBOL);
        return start_of_code(cls, S_LINE_START_NOBOL);
    case S_LINE_START_CR:
        // {EOL} takes CR LF as one line end; without an LF the flag stays clear.
        return cls == CLASS_LF ? go(S_LINE_START) : step(S_LINE_START_NOBOL, cls);
    case S_BRACE:
        // 23: a line end is a brace line; 2 takes white space; 3, 5, 24, 25, 39 the rest.
        if (line_end_byte) return line_end(cls, BRACE_LINE, S_LINE_START, S_LINE_START_CR);
        return start_of_code(cls, S_BRACE);
    case S_START_SLASH: return slash(cls, S_CPP_COMMENT, S_C_COMMENT, S_CODE);  // 25, 39; else 24
    case S_CODE:
        // 3, 5: a quote opens a literal; 26, 40: a slash may start a marker;
        // 30: a line end is a code line; 43: the rest.
        switch (cls) {
        case CLASS_DOUBLE_QUOTE: return go(S_STRING);
        case CLASS_SINGLE_QUOTE: return go(S_CHAR);
        case CLASS_SLASH: return go(S_CODE_SLASH);
        case CLASS_LF:
        case CLASS_CR: return line_end(cls, CODE_LINE, S_LINE_START, S_LINE_START_CR);
        default: return go(S_CODE);
        }
    case S_CODE_SLASH: return slash(cls, S_CODE_CPP_COMMENT, S_CODE_IN_C_COMMENT, S_CODE);  // 26, 40; else 43
    case S_STRING:                                                                          // 7, 9, 11, 15, 17
        return literal(cls, CLASS_DOUBLE_QUOTE, S_STRING_ESCAPE, S_CODE, CODE_LINE, S_STRING);
    case S_STRING_ESCAPE: return literal_escape(cls, S_STRING_ESCAPE_CR, S_STRING);  // 7, 9
    case S_STRING_ESCAPE_CR: return literal_escape_cr(cls, S_STRING);                // 7
    case S_CHAR:                                                                     // 8, 10, 13, 16, 19
        return literal(cls, CLASS_SINGLE_QUOTE, S_CHAR_ESCAPE, S_CODE, CODE_LINE, S_CHAR);
    case S_CHAR_ESCAPE: return literal_escape(cls, S_CHAR_ESCAPE_CR, S_CHAR);  // 8, 10
    case S_CHAR_ESCAPE_CR: return literal_escape_cr(cls, S_CHAR);              // 8
    case S_COMMENT_CLOSED:
        // 4, 6: a quote opens a literal with comment; 28, 39: a slash may
        // start a marker; 31: a line end is a C comment line; 43: white
        // space stays; 29: any other byte is code.
        switch (cls) {
        case CLASS_DOUBLE_QUOTE: return go(S_STRING_WITH_COMMENT);
        case CLASS_SINGLE_QUOTE: return go(S_CHAR_WITH_COMMENT);
        case CLASS_SLASH: return go(S_COMMENT_CLOSED_SLASH);
        case CLASS_WHITE_SPACE: return go(S_COMMENT_CLOSED);
        case CLASS_LF:
        case CLASS_CR: return line_end(cls, C_COMMENT_LINE, S_LINE_START, S_LINE_START_CR);
        default: return go(S_CODE_COMMENT);
        }
    case S_COMMENT_CLOSED_SLASH: return slash(cls, S_BOTH_COMMENTS, S_C_COMMENT, S_CODE_COMMENT);  // 28, 39; else 29
    case S_CODE_COMMENT:
        // 4, 6: a quote opens a literal with comment; 27, 40: a slash may
        // start a marker; 33: a line end is a code and C comment line; 43: the rest.
        switch (cls) {
        case CLASS_DOUBLE_QUOTE: return go(S_STRING_WITH_COMMENT);
        case CLASS_SINGLE_QUOTE: return go(S_CHAR_WITH_COMMENT);
        case CLASS_SLASH: return go(S_CODE_COMMENT_SLASH);
        case CLASS_LF:
        case CLASS_CR: return line_end(cls, CODE_C_COMMENT_LINE, S_LINE_START, S_LINE_START_CR);
        default: return go(S_CODE_COMMENT);
        }
    case S_CODE_COMMENT_SLASH:  // 27, 40; else 43
        return slash(cls, S_CODE_BOTH_COMMENTS, S_CODE_IN_C_COMMENT, S_CODE_COMMENT);
    case S_C_COMMENT: return c_comment(cls, S_C_COMMENT_STAR, S_C_COMMENT_CR, C_COMMENT_LINE, S_C_COMMENT);  // 32, 41
    case S_C_COMMENT_STAR: return c_comment_star(cls, S_COMMENT_CLOSED, S_C_COMMENT_STAR, S_C_COMMENT);      // 41
    case S_C_COMMENT_CR: return c_comment_cr(cls, S_C_COMMENT);                                              // 32
    case S_CODE_IN_C_COMMENT:                                                                                // 34, 42
        return c_comment(cls, S_CODE_IN_C_COMMENT_STAR, S_CODE_IN_C_COMMENT_CR, CODE_C_COMMENT_LINE,
                         S_CODE_IN_C_COMMENT);
    case S_CODE_IN_C_COMMENT_STAR:  // 42
        return c_comment_star(cls, S_CODE_COMMENT, S_CODE_IN_C_COMMENT_STAR, S_CODE_IN_C_COMMENT);
    case S_CODE_IN_C_COMMENT_CR: return c_comment_cr(cls, S_CODE_IN_C_COMMENT);  // 34
    case S_STRING_WITH_COMMENT:                                                  // 7, 9, 12, 15, 18
        return literal(cls, CLASS_DOUBLE_QUOTE, S_STRING_WITH_COMMENT_ESCAPE, S_CODE_COMMENT, CODE_C_COMMENT_LINE,
                       S_STRING_WITH_COMMENT);
    case S_STRING_WITH_COMMENT_ESCAPE:  // 7, 9
        return literal_escape(cls, S_STRING_WITH_COMMENT_ESCAPE_CR, S_STRING_WITH_COMMENT);
    case S_STRING_WITH_COMMENT_ESCAPE_CR: return literal_escape_cr(cls, S_STRING_WITH_COMMENT);  // 7
    case S_CHAR_WITH_COMMENT:                                                                    // 8, 10, 14, 16, 20
        return literal(cls, CLASS_SINGLE_QUOTE, S_CHAR_WITH_COMMENT_ESCAPE, S_CODE_COMMENT, CODE_C_COMMENT_LINE,
                       S_CHAR_WITH_COMMENT);
    case S_CHAR_WITH_COMMENT_ESCAPE:  // 8, 10
        return literal_escape(cls, S_CHAR_WITH_COMMENT_ESCAPE_CR, S_CHAR_WITH_COMMENT);
    case S_CHAR_WITH_COMMENT_ESCAPE_CR: return literal_escape_cr(cls, S_CHAR_WITH_COMMENT);  // 8
    case S_CPP_COMMENT:
    case S_CODE_CPP_COMMENT:
    case S_CODE_BOTH_COMMENTS:
    case S_BOTH_COMMENTS:
        // 35 to 38: .*{EOL}, one match to the first LF; a CR on the way may
        // end it instead, should no LF follow before the end of the input.
        if (cls == CLASS_LF) return line_end(cls, cpp_comment_token(state), S_LINE_START, S_LINE_START);
        return {static_cast<std::uint8_t>(state),
                static_cast<std::uint8_t>(cls == CLASS_CR ? ACTION_CPP_CR : ACTION_CPP_BYTE), 0};
    case automaton_state_count: break;
    }
    return go(S_FILE_START);
}

}  // namespace automaton_detail

// Rows are padded to sixteen classes so that a step's address is a shift and an add.
inline constexpr int transition_row_size = 16;
static_assert(byte_class_count <= transition_row_size);
using transition_table = std::array<std::array<automaton_step, transition_row_size>, automaton_state_count>;

constexpr transition_table make_transition_table()
{
    transition_table table{};
    for (int state = 0; state < automaton_state_count; ++state)
        for (int cls = 0; cls < byte_class_count; ++cls)
            table[state][cls] =
                automaton_detail::step(static_cast<automaton_state>(state), static_cast<byte_class>(cls));
    return table;
}

inline constexpr transition_table transitions = make_transition_table();

// The token that the end of the input returns in a state (outside the C++
// comment states' pending-CR case, which the engine resolves first).
constexpr int end_of_input_token(int state)
{
    return end_of_input_tokens[condition_of(static_cast<automaton_state>(state))];
}
