// The names of the automaton's states and of the start conditions, in the
// order of their enums, for the messages of failing tests.
#pragma once

#include "scanner/automaton.h"
#include "scanner/start_conditions.h"

// Ties each state and start condition to a printable name by position, so an enumerator's value is
// the index of its name. The compile-time checks hold both array lengths to the scanner's counts;
// keeping the order in step is left to whoever edits an enum.
inline constexpr const char* automaton_state_names[] = {
    "FILE_START",
    "LINE_START",
    "LINE_START_NOBOL",
    "LINE_START_CR",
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
// Only the length is compared: a state added without a name stops the build, while two swapped
// names still compile.
static_assert(sizeof automaton_state_names / sizeof automaton_state_names[0] == automaton_state_count);

// The same name can sit at different indexes, BRACE at 4 above and at 3 here, so a value of one
// enum must not index the other array.
inline constexpr const char* start_condition_names[] = {
    "FILE_START",
    "LINE_START",
    "LEADING_SPACE",
    "BRACE",
    "CODE",
    "STRING",
    "CHAR",
    "COMMENT_CLOSED",
    "CPP_COMMENT",
    "CODE_COMMENT",
    "CODE_CPP_COMMENT",
    "CODE_BOTH_COMMENTS",
    "BOTH_COMMENTS",
    "C_COMMENT",
    "CODE_IN_C_COMMENT",
    "STRING_WITH_COMMENT",
    "CHAR_WITH_COMMENT",
};
static_assert(sizeof start_condition_names / sizeof start_condition_names[0] == start_condition_count);
