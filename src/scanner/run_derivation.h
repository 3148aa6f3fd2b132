// The fast runs derived from the transition table by the compiler: the
// patterns below are looked for in each state's row, and a state whose row
// does not follow one exactly gets no run. The classes of the comment
// markers, the quotes and the escape are found in the table too, so that
// the fast path knows nothing of the grammar but what is derived here.
#pragma once

#include "automaton.h"
#include "fast_runs.h"

namespace run_derivation {

constexpr const automaton_step& step_of(int state, int cls) { return transitions[state][cls]; }

constexpr bool is_go(const automaton_step& s, int next) { return s.action == ACTION_NONE && s.next == next; }

constexpr bool is_go(const automaton_step& s) { return s.action == ACTION_NONE; }

constexpr bool same_step(const automaton_step& a, const automaton_step& b)
{
    return a.next == b.next && a.action == b.action && a.token == b.token;
}

// A C++ comment match: every byte but LF keeps the state and is remembered.
constexpr bool derive_cpp_comment(int state, state_run& run)
{
    if (step_of(state, CLASS_OTHER).action != ACTION_CPP_BYTE) return false;
    run.kind = RUN_CPP_COMMENT;
    return true;
}

// Whether `escape` leads from a literal to a state that takes any one byte
// back into it, a CR through a state in which an LF is taken too.
constexpr bool is_escape(int state, int escape)
{
    const automaton_step& to_escape = step_of(state, escape);
    if (!is_go(to_escape) || to_escape.next == state) return false;
    const int le = to_escape.next, lecr = step_of(le, CLASS_CR).next;
    for (int cls = 0; cls < byte_class_count; ++cls) {
        if (cls != CLASS_CR && !is_go(step_of(le, cls), state)) return false;
        if (cls != CLASS_LF && !same_step(step_of(lecr, cls), step_of(state, cls))) return false;
    }
    return is_go(step_of(le, CLASS_CR)) && lecr != state && is_go(step_of(lecr, CLASS_LF), state);
}

// A literal: its quote leads out, one class to an escape, a line end does
// what the table says, and every other byte keeps the literal.
constexpr bool derive_literal(int state, state_run& run)
{
    int leaving[2] = {-1, -1};
    for (int cls = 0; cls < byte_class_count; ++cls) {
        if (cls == CLASS_LF || cls == CLASS_CR) continue;
        const automaton_step& s = step_of(state, cls);
        if (is_go(s, state)) continue;
        if (leaving[1] >= 0 || !is_go(s)) return false;
        leaving[leaving[0] >= 0] = cls;
    }
    if (leaving[1] < 0) return false;
    const bool first_escapes = is_escape(state, leaving[0]);
    if (first_escapes == is_escape(state, leaving[1])) return false;
    const int escape = leaving[first_escapes ? 0 : 1], quote = leaving[first_escapes ? 1 : 0];
    run.kind = RUN_LITERAL;
    run.quote_class = static_cast<std::uint8_t>(quote);
    run.escape_class = static_cast<std::uint8_t>(escape);
    run.escape_state = step_of(state, escape).next;
    run.escape_cr_state = step_of(run.escape_state, CLASS_CR).next;
    return true;
}

// C comment text: an LF returns the comment's token and keeps it; one class
// (the star) leads to a state that does what the comment does but on further
// stars, which keep it, and on one class (the closer), which leads out of the
// comment; a CR returns the token too, and an LF after it is taken with it.
// Any other class that does not keep the comment stops the run.
constexpr bool derive_c_comment(int cm, state_run& run)
{
    const automaton_step& on_lf = step_of(cm, CLASS_LF);
    if (on_lf.action != ACTION_RETURN || on_lf.next != cm) return false;
    int star = -1;
    for (int cls = 0; cls < byte_class_count; ++cls) {
        const automaton_step& s = step_of(cm, cls);
        if (cls == CLASS_LF || is_go(s, cm)) continue;
        if (is_go(s) && star < 0 && cls != CLASS_CR) {
            star = cls;
            continue;
        }
        run.stops |= class_bit(cls);
    }
    if (star < 0) return false;
    const int st = step_of(cm, star).next;
    int closer = -1;
    for (int cls = 0; cls < byte_class_count; ++cls) {
        const automaton_step& on_star = step_of(st, cls);
        if (cls == star) {
            if (!is_go(on_star, st)) return false;
        } else if (!same_step(on_star, step_of(cm, cls))) {
            if (closer >= 0 || !is_go(on_star) || on_star.next == cm || on_star.next == st) return false;
            closer = cls;
        }
    }
    if (closer < 0 || (run.stops & class_bit(closer))) return false;
    // A CR is a line end like the LF, and the state after it goes on as the comment does.
    const automaton_step& on_cr = step_of(cm, CLASS_CR);
    run.cr_lf = on_cr.action == ACTION_RETURN && on_cr.token == on_lf.token && on_cr.next != cm &&
                is_go(step_of(on_cr.next, CLASS_LF), cm);
    for (int cls = 0; cls < byte_class_count && run.cr_lf; ++cls)
        if (cls != CLASS_LF && !same_step(step_of(on_cr.next, cls), step_of(cm, cls))) run.cr_lf = false;
    if (run.cr_lf) run.stops &= static_cast<class_set>(~class_bit(CLASS_CR));
    run.kind = RUN_C_COMMENT;
    run.token = on_lf.token;
    run.star_class = static_cast<std::uint8_t>(star);
    run.closer_class = static_cast<std::uint8_t>(closer);
    run.star_state = static_cast<std::uint8_t>(st);
    run.closed_state = step_of(st, closer).next;
    return true;
}

constexpr int after(int s, int cls) { return step_of(s, cls).next; }

// The states of the code-lines run: white space stays, every mark (a byte
// that is neither white space nor a line end nor a stop) leads to a state of
// the run, braces one way and all other marks alike another, two marks or
// more always end in the same state, and an LF returns a token and goes back
// into the run.
constexpr void find_code_lines(const fast_runs& runs, bool (&in)[automaton_state_count])
{
    for (int s = 0; s < automaton_state_count; ++s) {
        in[s] = runs.of_state[s].kind == RUN_STEP && is_go(step_of(s, CLASS_WHITE_SPACE), s) &&
                is_go(step_of(s, CLASS_BRACE)) && is_go(step_of(s, CLASS_OTHER)) &&
                step_of(s, CLASS_LF).action == ACTION_RETURN;
    }
    constexpr int marks[2] = {CLASS_BRACE, CLASS_OTHER};
    for (bool changed = true; changed;) {
        changed = false;
        for (int s = 0; s < automaton_state_count; ++s) {
            if (!in[s]) continue;
            bool keep = in[after(s, CLASS_BRACE)] && in[after(s, CLASS_OTHER)] && in[after(s, CLASS_LF)];
            const int two = after(after(s, CLASS_OTHER), CLASS_OTHER);
            for (int a : marks)
                for (int b : marks)
                    for (int c : marks)
                        if (keep && (!in[after(s, a)] || !in[after(after(s, a), b)] || after(after(s, a), b) != two ||
                                     after(two, c) != two))
                            keep = false;
            if (!keep) {
                in[s] = false;
                changed = true;
            }
        }
    }
}

// The marks that act as other marks do in every state of the run are marks;
// the rest stop it. A CR stays a stop: the run takes it only where an LF
// follows it in the same window, where cr_lf says it is a line end.
constexpr void find_code_lines_stops(fast_runs& runs, const bool (&in)[automaton_state_count])
{
    class_set stops = 0;
    for (int cls = 0; cls < byte_class_count; ++cls) {
        if (cls == CLASS_WHITE_SPACE || cls == CLASS_LF || cls == CLASS_BRACE || cls == CLASS_OTHER) continue;
        for (int s = 0; s < automaton_state_count; ++s)
            if (in[s] && !same_step(step_of(s, cls), step_of(s, CLASS_OTHER))) stops |= class_bit(cls);
    }
    bool cr_lf = (stops & class_bit(CLASS_CR)) != 0;
    for (int s = 0; s < automaton_state_count && cr_lf; ++s) {
        if (!in[s]) continue;
        const automaton_step &on_cr = step_of(s, CLASS_CR), &on_lf = step_of(s, CLASS_LF);
        if (on_cr.action != ACTION_RETURN || on_cr.token != on_lf.token ||
            !is_go(step_of(on_cr.next, CLASS_LF), on_lf.next))
            cr_lf = false;
    }
    runs.code_lines_stops = stops;
    runs.code_lines_cr_lf = cr_lf;
}

// The comment markers and the quotes that the run's stops open: a stop class
// that leads to a state from which a second class opens a C++ or a C
// comment, and the classes that open a literal closing with that very class.
// The first of each that the table has is the one the fast path takes.
constexpr void find_markers(fast_runs& runs, const bool (&in)[automaton_state_count])
{
    bool opener_found = false, cpp_found = false, c_found = false;
    int quotes_found = 0;
    for (int cls = 0; cls < byte_class_count; ++cls) {
        if (!(runs.code_lines_stops & class_bit(cls))) continue;
        for (int s = 0; s < automaton_state_count; ++s) {
            if (!in[s] || !is_go(step_of(s, cls))) continue;
            const int next = after(s, cls);
            const state_run& literal = runs.of_state[next];
            if (literal.kind == RUN_LITERAL && literal.quote_class == cls && quotes_found < 2 &&
                (quotes_found == 0 || runs.quotes[0] != cls))
                runs.quotes[quotes_found++] = static_cast<std::uint8_t>(cls);
            if (opener_found && runs.opener != cls) continue;
            for (int second = 0; second < byte_class_count; ++second) {
                if (!is_go(step_of(next, second))) continue;
                const state_run& comment = runs.of_state[after(next, second)];
                if (comment.kind == RUN_CPP_COMMENT && !cpp_found) {
                    runs.cpp_second = static_cast<std::uint8_t>(second);
                    cpp_found = opener_found = true;
                } else if (comment.kind == RUN_C_COMMENT && !c_found) {
                    runs.c_second = static_cast<std::uint8_t>(second);
                    runs.c_star = comment.star_class;
                    runs.c_closer = comment.closer_class;
                    c_found = opener_found = true;
                } else {
                    continue;
                }
                runs.opener = static_cast<std::uint8_t>(cls);
            }
        }
    }
}

// What each state of the run does: where its marks lead, what its line ends
// return, and the comments and literals that its stops open through the
// markers and quotes found.
constexpr void derive_code_lines_state(fast_runs& runs, const bool (&in)[automaton_state_count], int s)
{
    state_run& run = runs.of_state[s];
    run.kind = RUN_CODE_LINES;
    run.stops = runs.code_lines_stops;
    run.cr_lf = runs.code_lines_cr_lf;
    run.after_marks[NO_MARK] = static_cast<std::uint8_t>(s);
    run.after_marks[ONE_BRACE] = static_cast<std::uint8_t>(after(s, CLASS_BRACE));
    run.after_marks[ONE_OTHER_MARK] = static_cast<std::uint8_t>(after(s, CLASS_OTHER));
    run.after_marks[MARKS] = static_cast<std::uint8_t>(after(after(s, CLASS_OTHER), CLASS_OTHER));
    for (int marks = NO_MARK; marks <= MARKS; ++marks) {
        const automaton_step& end = step_of(run.after_marks[marks], CLASS_LF);
        run.line_end[marks] = static_cast<std::uint16_t>(end.token | end.next << 8);
    }
    const automaton_step& opener = step_of(s, runs.opener);
    if (is_go(opener) && (runs.code_lines_stops & class_bit(runs.opener))) {
        const automaton_step &cpp = step_of(opener.next, runs.cpp_second), &c = step_of(opener.next, runs.c_second);
        if (is_go(cpp) && runs.of_state[cpp.next].kind == RUN_CPP_COMMENT) {
            const automaton_step& end = step_of(cpp.next, CLASS_LF);
            if (end.action == ACTION_RETURN && in[end.next]) {
                run.slash_slash = cpp.next;
                run.slash_slash_token = end.token;
                run.slash_slash_after = end.next;
            }
        }
        if (is_go(c) && runs.of_state[c.next].kind == RUN_C_COMMENT) {
            run.slash_star = c.next;
            state_run& comment = runs.of_state[c.next];
            if (comment.star_class == runs.c_star && comment.closer_class == runs.c_closer && !comment.stops &&
                in[comment.closed_state]) {
                run.slash_star_closed = comment.closed_state;
                comment.star_slash_to_code_lines = true;
            }
        }
    }
    for (int q = 0; q < 2; ++q) {
        const automaton_step& open = step_of(s, runs.quotes[q]);
        const state_run& literal = runs.of_state[open.next];
        if (is_go(open) && (runs.code_lines_stops & class_bit(runs.quotes[q])) && literal.kind == RUN_LITERAL &&
            literal.quote_class == runs.quotes[q] && in[after(open.next, runs.quotes[q])])
            run.opens[q] = open.next;
    }
}

// The first state of the code-lines run whose line ends, after any of the
// four mark counts, return the line's token and lead back to it.
constexpr void find_repeating_lines(fast_runs& runs)
{
    for (int s = 0; s < automaton_state_count; ++s) {
        const state_run& run = runs.of_state[s];
        if (run.kind != RUN_CODE_LINES) continue;
        bool repeats = true;
        for (int marks = NO_MARK; marks <= MARKS; ++marks)
            if ((run.line_end[marks] >> 8) != s) repeats = false;
        if (repeats) {
            runs.lines_repeat = true;
            runs.repeating_lines = static_cast<std::uint8_t>(s);
            return;
        }
    }
}

// Whether a line of the repeating state whose first mark opens a C++
// comment, or a C comment that closes on the line before white space alone,
// returns one token and leads back to the repeating state; the C comment's
// text then holds no stop but its close and the line ends, which end the
// run's lines.
constexpr void find_comment_lines(fast_runs& runs)
{
    if (!runs.lines_repeat) return;
    const int s = runs.repeating_lines;
    const state_run& run = runs.of_state[s];
    if (!run.slash_slash || run.slash_slash_after != s || !run.slash_star || !run.slash_star_closed) return;
    const state_run& comment = runs.of_state[run.slash_star];
    if (!comment.star_slash_to_code_lines || comment.stops || comment.closed_state != run.slash_star_closed ||
        !comment.cr_lf)
        return;
    const unsigned closed_end = runs.of_state[run.slash_star_closed].line_end[NO_MARK];
    if ((closed_end >> 8) != static_cast<unsigned>(s)) return;
    runs.comment_lines_repeat = true;
    runs.cpp_comment_line_token = run.slash_slash_token;
    runs.c_comment_line_token = static_cast<std::uint8_t>(closed_end & 0xFF);
}

// The one escape class of every literal, where they agree.
constexpr void find_escape(fast_runs& runs)
{
    int escape = -1;
    for (const state_run& run : runs.of_state) {
        if (run.kind != RUN_LITERAL) continue;
        if (escape >= 0 && run.escape_class != escape) return;
        escape = run.escape_class;
    }
    if (escape >= 0) runs.escape = static_cast<std::uint8_t>(escape);
}

constexpr fast_runs derive_fast_runs()
{
    fast_runs runs;
    for (int s = 0; s < automaton_state_count; ++s) {
        state_run run;
        if (derive_cpp_comment(s, run) || derive_literal(s, run) || derive_c_comment(s, run)) runs.of_state[s] = run;
    }
    find_escape(runs);
    bool in[automaton_state_count] = {};
    find_code_lines(runs, in);
    find_code_lines_stops(runs, in);
    find_markers(runs, in);
    for (int s = 0; s < automaton_state_count; ++s)
        if (in[s]) derive_code_lines_state(runs, in, s);
    find_repeating_lines(runs);
    find_comment_lines(runs);
    for (int s = 0; s < automaton_state_count; ++s) {
        state_run& run = runs.of_state[s];
        if (run.kind != RUN_STEP) continue;
        for (int cls = 0; cls < byte_class_count; ++cls)
            if (is_go(step_of(s, cls), s)) run.stays |= class_bit(cls);
        if (run.stays) run.kind = RUN_STAYING;
    }
    return runs;
}

}  // namespace run_derivation

// The runs the fast path uses.
inline constexpr fast_runs derived_runs = run_derivation::derive_fast_runs();
