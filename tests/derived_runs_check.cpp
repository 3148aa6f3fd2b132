// What the compiler derives from the transition table for the fast path,
// held when the tests are built: a table change that a run no longer follows
// fails here, beside the state-by-state listing in automaton_test.cpp, which
// says which state changed.
#include "scanner/run_derivation.h"

namespace {

constexpr run_kind expected_kinds[automaton_state_count] = {
    RUN_STEP,         // FILE_START
    RUN_CODE_LINES,   // LINE_START
    RUN_STAYING,      // LINE_START_NOBOL
    RUN_STEP,         // LINE_START_CR
    RUN_CODE_LINES,   // BRACE
    RUN_STEP,         // START_SLASH
    RUN_CODE_LINES,   // CODE
    RUN_STEP,         // CODE_SLASH
    RUN_LITERAL,      // STRING
    RUN_STEP,         // STRING_ESCAPE
    RUN_STEP,         // STRING_ESCAPE_CR
    RUN_LITERAL,      // CHAR
    RUN_STEP,         // CHAR_ESCAPE
    RUN_STEP,         // CHAR_ESCAPE_CR
    RUN_CODE_LINES,   // COMMENT_CLOSED
    RUN_STEP,         // COMMENT_CLOSED_SLASH
    RUN_CODE_LINES,   // CODE_COMMENT
    RUN_STEP,         // CODE_COMMENT_SLASH
    RUN_C_COMMENT,    // C_COMMENT
    RUN_STAYING,      // C_COMMENT_STAR
    RUN_STEP,         // C_COMMENT_CR
    RUN_C_COMMENT,    // CODE_IN_C_COMMENT
    RUN_STAYING,      // CODE_IN_C_COMMENT_STAR
    RUN_STEP,         // CODE_IN_C_COMMENT_CR
    RUN_LITERAL,      // STRING_WITH_COMMENT
    RUN_STEP,         // STRING_WITH_COMMENT_ESCAPE
    RUN_STEP,         // STRING_WITH_COMMENT_ESCAPE_CR
    RUN_LITERAL,      // CHAR_WITH_COMMENT
    RUN_STEP,         // CHAR_WITH_COMMENT_ESCAPE
    RUN_STEP,         // CHAR_WITH_COMMENT_ESCAPE_CR
    RUN_CPP_COMMENT,  // CPP_COMMENT
    RUN_CPP_COMMENT,  // CODE_CPP_COMMENT
    RUN_CPP_COMMENT,  // CODE_BOTH_COMMENTS
    RUN_CPP_COMMENT,  // BOTH_COMMENTS
};

constexpr bool every_state_has_its_run()
{
    for (int s = 0; s < automaton_state_count; ++s)
        if (derived_runs.of_state[s].kind != expected_kinds[s]) return false;
    return true;
}

// Every state of the code-lines run opens both comments and both literals
// through the fast path, and closes a C comment back into the run.
constexpr bool code_lines_open_everything()
{
    for (const state_run& run : derived_runs.of_state)
        if (run.kind == RUN_CODE_LINES &&
            (!run.slash_slash || !run.slash_star || !run.slash_star_closed || !run.opens[0] || !run.opens[1]))
            return false;
    return true;
}

static_assert(every_state_has_its_run(),
              "a state's fast run changed: see fast_runs.derived_from_the_table_as_expected");
static_assert(code_lines_open_everything());
static_assert(derived_runs.opener == CLASS_SLASH && derived_runs.cpp_second == CLASS_SLASH &&
              derived_runs.c_second == CLASS_ASTERISK);
static_assert(derived_runs.c_star == CLASS_ASTERISK && derived_runs.c_closer == CLASS_SLASH);
static_assert(derived_runs.quotes[0] == CLASS_DOUBLE_QUOTE && derived_runs.quotes[1] == CLASS_SINGLE_QUOTE);
static_assert(derived_runs.escape == CLASS_BACKSLASH);
static_assert(derived_runs.code_lines_cr_lf);
// After a line end of the code-lines run, every line starts at a line start
// again, whatever it held: the lines after a stretch's first are counted from
// the window's masks.
static_assert(derived_runs.lines_repeat && derived_runs.repeating_lines == S_LINE_START);
static_assert(derived_runs.of_state[S_C_COMMENT].star_slash_to_code_lines &&
              derived_runs.of_state[S_CODE_IN_C_COMMENT].star_slash_to_code_lines);

}  // namespace
