#include "fast_runs.h"

namespace {

const automaton_step& step_of(int state, int cls) { return transitions[state][cls]; }

bool is_go(const automaton_step& s, int next) { return s.action == ACTION_NONE && s.next == next; }

bool is_go(const automaton_step& s) { return s.action == ACTION_NONE; }

bool same_step(const automaton_step& a, const automaton_step& b)
{
    return a.next == b.next && a.action == b.action && a.token == b.token;
}

// A C++ comment match: every byte but LF keeps the state and is remembered.
bool derive_cpp_comment(int state, state_run& run)
{
    if (step_of(state, CLASS_OTHER).action != ACTION_CPP_BYTE) return false;
    run.kind = RUN_CPP_COMMENT;
    return true;
}

// A literal: its quote leads out, a backslash to an escape state that takes
// any one byte back (a CR through a state in which an LF is taken too), a
// line end does what the table says, and every other byte keeps the literal.
bool derive_literal(int state, state_run& run)
{
    int quote = -1;
    const automaton_step& escape = step_of(state, CLASS_BACKSLASH);
    if (!is_go(escape) || escape.next == state) return false;
    for (int cls = 0; cls < byte_class_count; ++cls) {
        if (cls == CLASS_BACKSLASH || cls == CLASS_LF || cls == CLASS_CR) continue;
        const automaton_step& s = step_of(state, cls);
        if (is_go(s, state)) continue;
        if (quote >= 0 || !is_go(s)) return false;
        quote = cls;
    }
    if (quote < 0) return false;
    const int le = escape.next, lecr = step_of(le, CLASS_CR).next;
    for (int cls = 0; cls < byte_class_count; ++cls) {
        if (cls != CLASS_CR && !is_go(step_of(le, cls), state)) return false;
        if (cls != CLASS_LF && !same_step(step_of(lecr, cls), step_of(state, cls))) return false;
    }
    if (!is_go(step_of(le, CLASS_CR)) || lecr == state || !is_go(step_of(lecr, CLASS_LF), state)) return false;
    run.kind = RUN_LITERAL;
    run.quote_class = static_cast<std::uint8_t>(quote);
    run.escape_state = static_cast<std::uint8_t>(le);
    run.escape_cr_state = static_cast<std::uint8_t>(lecr);
    return true;
}

// C comment text: an LF returns the comment's token and keeps it; one class
// (the star) leads to a state that does what the comment does but on further
// stars, which keep it, and on one class (the closer), which leads out of the
// comment; a CR returns the token too, and an LF after it is taken with it.
// Any other class that does not keep the comment stops the run.
bool derive_c_comment(int cm, state_run& run)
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
    run.closed_state = static_cast<std::uint8_t>(step_of(st, closer).next);
    return true;
}

// The code-lines run: states in which white space stays, every mark (a byte
// that is neither white space nor a line end nor a stop) leads to a state of
// the run, braces one way and all other marks alike another, two marks or more
// always end in the same state, and an LF returns a token and goes back into
// the run. Each class that does not act so in every state of the run stops it.
void derive_code_lines(fast_runs& runs)
{
    bool in[automaton_state_count] = {};
    for (int s = 0; s < automaton_state_count; ++s) {
        in[s] = runs.of_state[s].kind == RUN_STEP && is_go(step_of(s, CLASS_WHITE_SPACE), s) &&
                is_go(step_of(s, CLASS_BRACE)) && is_go(step_of(s, CLASS_OTHER)) &&
                step_of(s, CLASS_LF).action == ACTION_RETURN;
    }
    const auto after = [](int s, int cls) { return static_cast<int>(step_of(s, cls).next); };
    for (bool changed = true; changed;) {
        changed = false;
        for (int s = 0; s < automaton_state_count; ++s) {
            if (!in[s]) continue;
            bool keep = in[after(s, CLASS_BRACE)] && in[after(s, CLASS_OTHER)] && in[after(s, CLASS_LF)];
            const int two = after(after(s, CLASS_OTHER), CLASS_OTHER);
            for (int a : {CLASS_BRACE, CLASS_OTHER})
                for (int b : {CLASS_BRACE, CLASS_OTHER})
                    for (int c : {CLASS_BRACE, CLASS_OTHER})
                        if (keep && (!in[after(s, a)] || !in[after(after(s, a), b)] || after(after(s, a), b) != two ||
                                     after(two, c) != two))
                            keep = false;
            if (!keep) {
                in[s] = false;
                changed = true;
            }
        }
    }
    // The marks that act as other marks do in every state of the run; the rest stop it.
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
    // A CR stays a stop: the run takes it only where an LF follows it in the same window.
    runs.code_lines_stops = stops;
    runs.code_lines_cr_lf = cr_lf;
    for (int s = 0; s < automaton_state_count; ++s) {
        if (!in[s]) continue;
        state_run& run = runs.of_state[s];
        run.kind = RUN_CODE_LINES;
        run.stops = stops;
        run.cr_lf = cr_lf;
        run.after_marks[NO_MARK] = static_cast<std::uint8_t>(s);
        run.after_marks[ONE_BRACE] = static_cast<std::uint8_t>(after(s, CLASS_BRACE));
        run.after_marks[ONE_OTHER_MARK] = static_cast<std::uint8_t>(after(s, CLASS_OTHER));
        run.after_marks[MARKS] = static_cast<std::uint8_t>(after(after(s, CLASS_OTHER), CLASS_OTHER));
        for (int marks = NO_MARK; marks <= MARKS; ++marks) {
            const automaton_step& end = step_of(run.after_marks[marks], CLASS_LF);
            run.line_end[marks] = static_cast<std::uint16_t>(end.token | end.next << 8);
        }
        // What a slash and the byte after it open, where they open a run of the fast path.
        const automaton_step& slash = step_of(s, CLASS_SLASH);
        if (is_go(slash) && (stops & class_bit(CLASS_SLASH))) {
            const automaton_step &second = step_of(slash.next, CLASS_SLASH),
                                 &star = step_of(slash.next, CLASS_ASTERISK);
            if (is_go(second) && runs.of_state[second.next].kind == RUN_CPP_COMMENT) {
                const automaton_step& end = step_of(second.next, CLASS_LF);
                if (end.action == ACTION_RETURN && in[end.next]) {
                    run.slash_slash = second.next;
                    run.slash_slash_token = end.token;
                    run.slash_slash_after = end.next;
                }
            }
            if (is_go(star) && runs.of_state[star.next].kind == RUN_C_COMMENT) {
                run.slash_star = star.next;
                state_run& comment = runs.of_state[star.next];
                if (comment.star_class == CLASS_ASTERISK && comment.closer_class == CLASS_SLASH && !comment.stops &&
                    in[comment.closed_state]) {
                    run.slash_star_closed = comment.closed_state;
                    comment.star_slash_to_code_lines = true;
                }
            }
        }
        const int quotes[2] = {CLASS_DOUBLE_QUOTE, CLASS_SINGLE_QUOTE};
        for (int q = 0; q < 2; ++q) {
            const automaton_step& open = step_of(s, quotes[q]);
            const state_run& literal = runs.of_state[open.next];
            if (is_go(open) && (stops & class_bit(quotes[q])) && literal.kind == RUN_LITERAL &&
                literal.quote_class == quotes[q] && in[step_of(open.next, quotes[q]).next])
                run.opens[q] = open.next;
        }
    }
}

// The steps of whole comment lines, from each code-lines state's own steps:
// the marks before the comment, the comment's run, and for a C comment the
// marks after it and the line end.
void derive_comment_lines(fast_runs& runs)
{
    runs.comment_lines = true;
    for (int s = 0; s < automaton_state_count; ++s) {
        state_run& run = runs.of_state[s];
        if (run.kind != RUN_CODE_LINES) continue;
        for (int before = NO_MARK; before <= MARKS; ++before) {
            const state_run& here = runs.of_state[run.after_marks[before]];
            if (!here.slash_slash || !here.slash_star_closed) {
                runs.comment_lines = false;
                continue;
            }
            run.cpp_comment_line[before] =
                static_cast<std::uint16_t>(here.slash_slash_token | here.slash_slash_after << 8);
            for (int after = NO_MARK; after <= MARKS; ++after)
                run.c_comment_line[before][after] = runs.of_state[here.slash_star_closed].line_end[after];
        }
    }
}

}  // namespace

fast_runs derive_fast_runs()
{
    fast_runs runs;
    for (int s = 0; s < automaton_state_count; ++s) {
        state_run run;
        if (derive_cpp_comment(s, run) || derive_literal(s, run) || derive_c_comment(s, run)) runs.of_state[s] = run;
    }
    derive_code_lines(runs);
    derive_comment_lines(runs);
    for (int s = 0; s < automaton_state_count; ++s) {
        state_run& run = runs.of_state[s];
        if (run.kind != RUN_STEP) continue;
        for (int cls = 0; cls < byte_class_count; ++cls)
            if (is_go(step_of(s, cls), s)) run.stays |= class_bit(cls);
        if (run.stays) run.kind = RUN_STAYING;
    }
    return runs;
}

const fast_runs& the_fast_runs()
{
    static const fast_runs runs = derive_fast_runs();
    return runs;
}
