// The scanner's rules compiled by hand into one deterministic automaton over
// byte classes. A state is a start condition together with the part of a
// match that is still open (a slash that may start a comment marker, an
// asterisk that may close one, a CR that an LF may join, a backslash in a
// literal, white space at a line start that a brace may still follow). Because
// those open parts are states of their own, every transition knows at once
// which rule won, and the automaton never backs up, with one exception that
// the engine handles: the C++ comment conditions, whose one match runs to the
// first LF, or else to the last CR of the input.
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
    S_BOL_SPACE,         // white space at the beginning of a line: a brace may still follow
    S_LEADING_SPACE,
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

inline constexpr const char* automaton_state_names[] = {
    "FILE_START",
    "LINE_START",
    "LINE_START_NOBOL",
    "LINE_START_CR",
    "BOL_SPACE",
    "LEADING_SPACE",
    "BRACE",
    "START_SLASH",
    "CODE",
    "CODE_SLASH",
    "STRING",
    "STRING_ESCAPE",
    "STRING_ESCAPE_CR",
    "CHAR",
    "CHAR_ESCAPE",
    "CHAR_ESCAPE_CR",
    "COMMENT_CLOSED",
    "COMMENT_CLOSED_SLASH",
    "CODE_COMMENT",
    "CODE_COMMENT_SLASH",
    "C_COMMENT",
    "C_COMMENT_STAR",
    "C_COMMENT_CR",
    "CODE_IN_C_COMMENT",
    "CODE_IN_C_COMMENT_STAR",
    "CODE_IN_C_COMMENT_CR",
    "STRING_WITH_COMMENT",
    "STRING_WITH_COMMENT_ESCAPE",
    "STRING_WITH_COMMENT_ESCAPE_CR",
    "CHAR_WITH_COMMENT",
    "CHAR_WITH_COMMENT_ESCAPE",
    "CHAR_WITH_COMMENT_ESCAPE_CR",
    "CPP_COMMENT",
    "CODE_CPP_COMMENT",
    "CODE_BOTH_COMMENTS",
    "BOTH_COMMENTS",
};
static_assert(sizeof automaton_state_names / sizeof automaton_state_names[0] == automaton_state_count);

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
    case S_LINE_START_CR: return LINE_START;
    case S_BOL_SPACE:
    case S_LEADING_SPACE: return LEADING_SPACE;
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
// anchored rules are out of play: a quote opens a literal, a slash may start a
// comment marker, any other byte that is not white space starts code.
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

// Inside a literal: a backslash escapes the next byte, the closing quote ends
// the literal, a line end ends the line with the literal still open.
constexpr automaton_step literal(byte_class cls, byte_class quote, automaton_state escape, automaton_state closed,
                                 line_token token, automaton_state stay)
{
    if (cls == quote) return go(closed);
    if (cls == CLASS_BACKSLASH) return go(escape);
    if (cls == CLASS_LF || cls == CLASS_CR) return line_end(cls, token, S_LINE_START, S_LINE_START_CR);
    return go(stay);
}

// A backslash in a literal takes the next byte; a CR taken so may take an LF too.
constexpr automaton_step literal_escape(byte_class cls, automaton_state escape_cr, automaton_state literal_state)
{
    return go(cls == CLASS_CR ? escape_cr : literal_state);
}

constexpr automaton_step literal_escape_cr(byte_class cls, automaton_state literal_state)
{
    return cls == CLASS_LF ? go(literal_state) : step(literal_state, cls);
}

// Inside a C comment: an asterisk may close it, a line end returns the
// comment's token and the comment goes on.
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

// A slash that may start "//" or "/*"; any other byte leaves the slash to the
// one-byte rule of the condition (fallback) and is taken from there.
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
        if (line_end_byte) return line_end(cls, EMPTY_LINE, S_LINE_START, S_LINE_START_CR);
        if (cls == CLASS_WHITE_SPACE) return go(S_BOL_SPACE);
        if (cls == CLASS_BRACE) return go(S_BRACE);
        return start_of_code(cls, S_LEADING_SPACE);
    case S_LINE_START_NOBOL:
        // No rule of its own takes white space, CR or LF here: the catch-all
        // takes white space and CR, the default rule takes LF.
        if (cls == CLASS_LF) return {S_LINE_START, ACTION_DEFAULT_RULE, 0};
        if (cls == CLASS_CR) return go(S_LINE_START_NOBOL);
        return start_of_code(cls, S_LINE_START_NOBOL);
    case S_LINE_START_CR: return cls == CLASS_LF ? go(S_LINE_START) : step(S_LINE_START_NOBOL, cls);
    case S_BOL_SPACE:
        if (cls == CLASS_WHITE_SPACE) return go(S_BOL_SPACE);
        if (cls == CLASS_BRACE) return go(S_BRACE);
        return step(S_LEADING_SPACE, cls);
    case S_LEADING_SPACE:
        if (line_end_byte) return line_end(cls, EMPTY_LINE, S_LINE_START, S_LINE_START_CR);
        return start_of_code(cls, S_LEADING_SPACE);
    case S_BRACE:
        if (line_end_byte) return line_end(cls, BRACE_LINE, S_LINE_START, S_LINE_START_CR);
        return start_of_code(cls, S_BRACE);
    case S_START_SLASH: return slash(cls, S_CPP_COMMENT, S_C_COMMENT, S_CODE);
    case S_CODE:
        switch (cls) {
        case CLASS_DOUBLE_QUOTE: return go(S_STRING);
        case CLASS_SINGLE_QUOTE: return go(S_CHAR);
        case CLASS_SLASH: return go(S_CODE_SLASH);
        case CLASS_LF:
        case CLASS_CR: return line_end(cls, CODE_LINE, S_LINE_START, S_LINE_START_CR);
        default: return go(S_CODE);
        }
    case S_CODE_SLASH: return slash(cls, S_CODE_CPP_COMMENT, S_CODE_IN_C_COMMENT, S_CODE);
    case S_STRING: return literal(cls, CLASS_DOUBLE_QUOTE, S_STRING_ESCAPE, S_CODE, CODE_LINE, S_STRING);
    case S_STRING_ESCAPE: return literal_escape(cls, S_STRING_ESCAPE_CR, S_STRING);
    case S_STRING_ESCAPE_CR: return literal_escape_cr(cls, S_STRING);
    case S_CHAR: return literal(cls, CLASS_SINGLE_QUOTE, S_CHAR_ESCAPE, S_CODE, CODE_LINE, S_CHAR);
    case S_CHAR_ESCAPE: return literal_escape(cls, S_CHAR_ESCAPE_CR, S_CHAR);
    case S_CHAR_ESCAPE_CR: return literal_escape_cr(cls, S_CHAR);
    case S_COMMENT_CLOSED:
        switch (cls) {
        case CLASS_DOUBLE_QUOTE: return go(S_STRING_WITH_COMMENT);
        case CLASS_SINGLE_QUOTE: return go(S_CHAR_WITH_COMMENT);
        case CLASS_SLASH: return go(S_COMMENT_CLOSED_SLASH);
        case CLASS_WHITE_SPACE: return go(S_COMMENT_CLOSED);
        case CLASS_LF:
        case CLASS_CR: return line_end(cls, C_COMMENT_LINE, S_LINE_START, S_LINE_START_CR);
        default: return go(S_CODE_COMMENT);
        }
    case S_COMMENT_CLOSED_SLASH: return slash(cls, S_BOTH_COMMENTS, S_C_COMMENT, S_CODE_COMMENT);
    case S_CODE_COMMENT:
        switch (cls) {
        case CLASS_DOUBLE_QUOTE: return go(S_STRING_WITH_COMMENT);
        case CLASS_SINGLE_QUOTE: return go(S_CHAR_WITH_COMMENT);
        case CLASS_SLASH: return go(S_CODE_COMMENT_SLASH);
        case CLASS_LF:
        case CLASS_CR: return line_end(cls, CODE_C_COMMENT_LINE, S_LINE_START, S_LINE_START_CR);
        default: return go(S_CODE_COMMENT);
        }
    case S_CODE_COMMENT_SLASH: return slash(cls, S_CODE_BOTH_COMMENTS, S_CODE_IN_C_COMMENT, S_CODE_COMMENT);
    case S_C_COMMENT: return c_comment(cls, S_C_COMMENT_STAR, S_C_COMMENT_CR, C_COMMENT_LINE, S_C_COMMENT);
    case S_C_COMMENT_STAR: return c_comment_star(cls, S_COMMENT_CLOSED, S_C_COMMENT_STAR, S_C_COMMENT);
    case S_C_COMMENT_CR: return c_comment_cr(cls, S_C_COMMENT);
    case S_CODE_IN_C_COMMENT:
        return c_comment(cls, S_CODE_IN_C_COMMENT_STAR, S_CODE_IN_C_COMMENT_CR, CODE_C_COMMENT_LINE,
                         S_CODE_IN_C_COMMENT);
    case S_CODE_IN_C_COMMENT_STAR:
        return c_comment_star(cls, S_CODE_COMMENT, S_CODE_IN_C_COMMENT_STAR, S_CODE_IN_C_COMMENT);
    case S_CODE_IN_C_COMMENT_CR: return c_comment_cr(cls, S_CODE_IN_C_COMMENT);
    case S_STRING_WITH_COMMENT:
        return literal(cls, CLASS_DOUBLE_QUOTE, S_STRING_WITH_COMMENT_ESCAPE, S_CODE_COMMENT, CODE_C_COMMENT_LINE,
                       S_STRING_WITH_COMMENT);
    case S_STRING_WITH_COMMENT_ESCAPE:
        return literal_escape(cls, S_STRING_WITH_COMMENT_ESCAPE_CR, S_STRING_WITH_COMMENT);
    case S_STRING_WITH_COMMENT_ESCAPE_CR: return literal_escape_cr(cls, S_STRING_WITH_COMMENT);
    case S_CHAR_WITH_COMMENT:
        return literal(cls, CLASS_SINGLE_QUOTE, S_CHAR_WITH_COMMENT_ESCAPE, S_CODE_COMMENT, CODE_C_COMMENT_LINE,
                       S_CHAR_WITH_COMMENT);
    case S_CHAR_WITH_COMMENT_ESCAPE: return literal_escape(cls, S_CHAR_WITH_COMMENT_ESCAPE_CR, S_CHAR_WITH_COMMENT);
    case S_CHAR_WITH_COMMENT_ESCAPE_CR: return literal_escape_cr(cls, S_CHAR_WITH_COMMENT);
    case S_CPP_COMMENT:
    case S_CODE_CPP_COMMENT:
    case S_CODE_BOTH_COMMENTS:
    case S_BOTH_COMMENTS:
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
