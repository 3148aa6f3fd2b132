// What the fast path may do in each state of the automaton, derived from the
// transition table when the program is compiled (run_derivation.h): which
// bytes a state can skip, and which runs of bytes it can take whole from a
// block's class masks. A state whose row does
// not follow a run's pattern exactly gets no run, and the fast path steps on
// its bytes one at a time, as the plain path does; so a table change can slow
// the fast path down but never make it disagree.
#pragma once

#include <cstdint>

#include "automaton.h"

enum run_kind : std::uint8_t {
    RUN_STEP,         // every byte may change the state: step on it
    RUN_STAYING,      // skip the bytes whose classes keep the state, step on the next
    RUN_CODE_LINES,   // lines of code, white space and braces, and the "//", "/*" and literals that start on them
    RUN_C_COMMENT,    // C comment text up to a star that a closer follows, counting its line ends
    RUN_LITERAL,      // literal text up to an unescaped quote or line end
    RUN_CPP_COMMENT,  // a C++ comment match, which runs to the first LF
};

using class_set = std::uint16_t;  // bit c for byte class c

inline constexpr class_set class_bit(int cls) { return static_cast<class_set>(1u << cls); }

// Where a line of the code-lines run stands after a stretch of its bytes: the
// stretch holds no mark (a byte that is neither white space nor a line end),
// one brace, one other mark, or more marks than one.
enum mark_count : std::uint8_t { NO_MARK, ONE_BRACE, ONE_OTHER_MARK, MARKS };

// Aligned so that a state's record is found with a shift: the fast path
// looks one up for every line.
struct alignas(64) state_run {
    run_kind kind = RUN_STEP;
    class_set stays = 0;  // RUN_STAYING: the classes that leave the state as it is
    class_set stops = 0;  // RUN_CODE_LINES, RUN_C_COMMENT: the classes that end the run
    bool cr_lf = false;   // a CR that an LF follows is a line end as the LF alone would be (C comments: any CR)

    // RUN_CODE_LINES. The states of this run share their stops and cr_lf.
    std::uint8_t after_marks[4] = {};  // by mark_count
    // A line end after a stretch of the line, by mark_count: the token it
    // returns and the state after it, as token | state << 8.
    std::uint16_t line_end[4] = {};
    std::uint8_t slash_slash = 0, slash_slash_token = 0, slash_slash_after = 0;  // "//": its C++ comment state
    std::uint8_t slash_star = 0;                                                 // "/*": its C comment state
    // The state after a C comment from "/*" here that closes in the window,
    // where its run closes with a star and a slash and nothing but a CR
    // stops it, and the state after it is of this run again.
    std::uint8_t slash_star_closed = 0;
    std::uint8_t opens[2] =
        {};  // the literals that the two quotes (fast_runs::quotes) open, closing back into this run
    // (0 in any of these means none: S_FILE_START, which no transition reaches.)

    // RUN_C_COMMENT
    std::uint8_t token = 0;  // what each line end returns
    std::uint8_t star_class = 0, closer_class = 0, star_state = 0, closed_state = 0;
    // It closes with a star and a slash into the code-lines run, and nothing stops it.
    bool star_slash_to_code_lines = false;

    // RUN_LITERAL
    std::uint8_t quote_class = 0, escape_class = 0, escape_state = 0, escape_cr_state = 0;
};

struct fast_runs {
    state_run of_state[automaton_state_count];
    class_set code_lines_stops = 0;  // the code-lines run's stops and cr_lf, the same in each of its states
    bool code_lines_cr_lf = false;
    // The classes of the comment markers that the code-lines run opens: the
    // first byte of both, the second of a C++ comment's and of a C comment's;
    // and the star and closer of those C comments.
    std::uint8_t opener = CLASS_OTHER, cpp_second = CLASS_OTHER, c_second = CLASS_OTHER;
    std::uint8_t c_star = CLASS_OTHER, c_closer = CLASS_OTHER;
    std::uint8_t quotes[2] = {CLASS_OTHER, CLASS_OTHER};  // the classes that open the run's literals
    std::uint8_t escape = CLASS_OTHER;                    // the class that escapes a byte in every literal
    // The state of the code-lines run that each of its line ends leads back
    // to, whatever the line holds, where the table has one: the lines that
    // follow a line end in a stretch of the run then differ only in their
    // marks, and window_scan.h takes them from the window's masks at once.
    bool lines_repeat = false;
    std::uint8_t repeating_lines = 0;
    // Lines of that state whose first mark opens a comment taken whole on the
    // line ("//" to the line end, or "/*" closed with nothing but white space
    // after it) lead back to it too, each returning one token whatever it
    // holds: window_scan.h then takes such lines from the masks with the
    // others. The tokens of the two kinds of line.
    bool comment_lines_repeat = false;
    std::uint8_t cpp_comment_line_token = 0, c_comment_line_token = 0;
};
