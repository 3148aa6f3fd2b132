// The fast path's loop over 64-byte windows, written once for every vector
// width: `block` is one form of block_classes.h, and each width's file
// instantiates scan_windows with its form, compiled for its instruction set.
// Everything it does to a state is what the transition table says that
// state does: the runs come from the table (run_derivation.h), and a state
// without one is stepped a byte at a time.
//
// Internal linkage, as in bit_masks.h: one width's code must never stand in
// for another's.
#pragma once

#include <cstdint>
#include <cstring>

#include "automaton.h"
#include "bit_masks.h"
#include "block_classes.h"
#include "byte_classes.h"
#include "byte_steps.h"
#include "fast_runs.h"
#include "run_derivation.h"
#include "scan_engine.h"

namespace {

constexpr const fast_runs& runs = derived_runs;

constexpr class_set every_class = (1u << byte_class_count) - 1;

// 64 bytes of input (fewer at the end of what is in hand, padded with NULs,
// which stop nothing), classified, with the masks that every run asks for.
template <class block>
struct window {
    const unsigned char* bytes;
    int length;
    std::uint64_t valid;  // one bit for each byte that belongs to the input
    block classes;
    std::uint64_t lf, cr, white;
    // For the code-lines run: its line ends (an LF, or a CR that an LF follows
    // here), its marks (in the input only), braces and stops.
    std::uint64_t line_ends, marks, braces, code_stops;

    __attribute__((always_inline)) void classify()
    {
        classes.load(bytes);
        lf = of_class<CLASS_LF>();
        cr = of_class<CLASS_CR>();
        white = classes.low_range & ~(lf | cr);
        const std::uint64_t cr_lf = runs.code_lines_cr_lf ? cr & (lf >> 1) : 0;
        line_ends = cr_lf | (lf & ~(cr_lf << 1));
        marks = ~(white | lf | cr_lf) & valid;
        braces = of_class<CLASS_BRACE>();
        code_stops = of_set(runs.code_lines_stops) & ~cr_lf & valid;
        markers_found = false;
    }

    // The bytes of a set of classes; one that holds the other bytes is found as
    // the complement of the classes it leaves out.
    std::uint64_t of_set(class_set set) const
    {
        if (set & class_bit(CLASS_OTHER)) return ~of_set(static_cast<class_set>(~set & every_class));
        return classes.any_of(class_set_codes[set]) | ((set & class_bit(CLASS_WHITE_SPACE)) ? white : 0);
    }

    std::uint64_t of(int cls) const { return of_set(class_bit(cls)); }

    // The bytes of a class known when compiling: a coded one by its own bit.
    template <int cls>
    std::uint64_t of_class() const
    {
        if constexpr (class_code_bits[cls] != 0)
            return classes.template of_class<cls>();
        else
            return of(cls);
    }

    // A C comment's stars, and the stars that its closer follows. For the C
    // comments that the code-lines run opens, these and the comment markers
    // are found once a window, when first asked for.
    std::uint64_t stars_of(const state_run& comment) const
    {
        if (comment.star_class != runs.c_star) return of(comment.star_class);
        find_markers();
        return stars;
    }

    std::uint64_t closes_of(const state_run& comment) const
    {
        if (comment.star_class != runs.c_star || comment.closer_class != runs.c_closer)
            return of(comment.star_class) & (of(comment.closer_class) >> 1);
        find_markers();
        return closes_c;
    }

    // Each opener that the second byte of a C++ or of a C comment's marker
    // follows, and each C comment star that its closer follows.
    __attribute__((always_inline)) void find_markers() const
    {
        if (markers_found) return;
        // Each class's bytes are found once, however many of the five it is.
        stars = of_class<runs.c_star>();
        const std::uint64_t openers = of_class<runs.opener>();
        const std::uint64_t cpp_seconds = runs.cpp_second == runs.opener ? openers : of_class<runs.cpp_second>();
        const std::uint64_t c_seconds = runs.c_second == runs.c_star ? stars : of_class<runs.c_second>();
        const std::uint64_t closers = runs.c_closer == runs.opener ? openers : of_class<runs.c_closer>();
        opens_cpp = openers & (cpp_seconds >> 1);
        opens_c = openers & (c_seconds >> 1);
        closes_c = stars & (closers >> 1);
        markers_found = true;
    }

    mutable std::uint64_t stars, opens_cpp, opens_c, closes_c;
    mutable bool markers_found;
};

// Loads the window at `at`; a short one is copied to `tail` and padded.
template <class block>
__attribute__((always_inline)) inline void load_window(window<block>& w, const unsigned char* at,
                                                       const unsigned char* end, unsigned char* tail)
{
    if (end - at >= 64) {
        w.bytes = at;
        w.length = 64;
        w.valid = ~std::uint64_t{0};
    } else {
        w.length = static_cast<int>(end - at);
        std::memset(tail, 0, 64);
        std::memcpy(tail, at, static_cast<std::size_t>(w.length));
        w.bytes = tail;
        w.valid = (std::uint64_t{1} << w.length) - 1;
    }
    w.classify();
}

// The input in hand, a window at a time.
template <class block>
struct window_cursor {
    window<block> w;
    const unsigned char* at;  // the window's first byte
    const unsigned char* end;
    unsigned char tail[64];

    // Moves to the next window, unless the input is used up or the batch
    // might not hold what one more window can add (one entry per byte).
    __attribute__((always_inline)) bool advance(int count)
    {
        if (end - at <= w.length || count > scan_batch::capacity - 64) return false;
        at += w.length;
        load_window(w, at, end, tail);
        return true;
    }
};

// Where a literal that is open at byte i ends in the window: the first quote
// or line end that no escape escapes (an escaped CR takes an LF after it
// with it).
struct literal_scan {
    std::uint64_t ends;
    std::uint64_t escaped;
    bool carried;  // the byte past the window is escaped
    bool closes;   // the first end is the literal's quote
};

template <class block>
inline literal_scan scan_literal(const window<block>& w, const state_run& literal, int i)
{
    literal_scan found;
    const std::uint64_t escapes =
        literal.escape_class == runs.escape ? w.template of_class<runs.escape>() : w.of(literal.escape_class);
    found.escaped = escaped_bytes(escapes & from(i) & w.valid, found.carried);
    if (w.length < 64) found.carried = (found.escaped >> w.length) & 1;
    const std::uint64_t taken = found.escaped | (w.lf & ((found.escaped & w.cr) << 1));
    const std::uint64_t quotes = literal.quote_class == runs.quotes[0]   ? w.template of_class<runs.quotes[0]>()
                                 : literal.quote_class == runs.quotes[1] ? w.template of_class<runs.quotes[1]>()
                                                                         : w.of(literal.quote_class);
    found.ends = (quotes | w.lf | w.cr) & ~taken & from(i) & w.valid;
    found.closes = (lowest_bit(found.ends) & quotes) != 0;
    return found;
}

// The state in which a literal that finds no end in the window leaves it:
// its escape state when the byte past the window is escaped, the state after
// an escaped CR when the window ends with one, else the literal's own.
template <class block>
inline int literal_state_at_window_end(const window<block>& w, const literal_scan& found, const state_run& literal,
                                       int literal_state)
{
    if (found.carried) return literal.escape_state;
    if (found.escaped & w.cr & (std::uint64_t{1} << (w.length - 1))) return literal.escape_cr_state;
    return literal_state;
}

// Where a C comment whose text starts at byte `first` closes in the window.
struct comment_end {
    std::uint64_t text;   // its bytes up to the closing star, or to the window's end without one
    std::uint64_t close;  // the closing star's bit; none without one
    bool blocked;         // a CR or a stop in that text, which the comment's own run must take
    bool star_at_end;     // no close, and the window ends with a star that the next byte may close
};

template <class block>
__attribute__((always_inline)) inline comment_end find_comment_end(const window<block>& w, const state_run& comment,
                                                                   int first)
{
    const std::uint64_t from_first = from(first) & w.valid;
    const std::uint64_t closes = w.closes_of(comment) & from_first;
    comment_end found;
    found.close = lowest_bit(closes);
    found.text = from_first & below_first(closes);
    found.blocked = ((w.cr | (comment.stops ? w.of_set(comment.stops) : 0)) & found.text) != 0;
    found.star_at_end = !closes && (w.stars_of(comment) & from_first & (std::uint64_t{1} << (w.length - 1)));
    return found;
}

// What a run of code lines carries into the next window: a C++ or C comment
// or a literal that begins on a code line and goes on past the window, whose
// end is looked for there first.
enum code_lines_carry { CARRY_NONE, CARRY_CPP_COMMENT, CARRY_C_COMMENT, CARRY_LITERAL };

// Where the code-lines run stands in a window: its state, the byte it goes
// on from, what it carries, the tokens found so far, and, in the counting
// form, the lines of the repeating state (fast_runs::repeating_lines) counted
// by their mark count.
struct code_lines_place {
    int s;
    int start;
    code_lines_carry carry;
    int* out;
    int count;
    // Four counters in the scan's place, not copied into this one: held in
    // registers through the run they cost 6 % on the comment-heavy headers
    // (AVX2, one core), where no stretch holds two line ends.
    std::uint64_t* repeated;
    std::int64_t* counted;  // the batch's lines by token, which the counting form adds to where order does not matter
};

// The line ends `ends`, each returning `token`: entered in order in the token
// form, added up at once in the counting form.
template <bool counting>
__attribute__((always_inline)) inline void enter_lines(std::uint64_t ends, int token, int* out, int& count,
                                                       std::int64_t* counted)
{
    if constexpr (counting)
        counted[token] += __builtin_popcountll(ends);
    else
        for (; ends; ends &= ends - 1) out[count++] = token;
}

// A C++ comment carried in ends at the window's first LF, whatever CRs come
// before it (the CR of a CR LF among them): only where no LF follows does a
// CR decide where the match ends, and there, with a CR in the window and no
// LF, the comment's own state takes over at the window's start.
template <class block>
__attribute__((always_inline)) inline bool end_carried_cpp_comment(const window<block>& w, code_lines_place& p)
{
    const std::uint64_t lfs = w.lf & w.valid;
    if (!lfs) {
        if (w.cr & w.valid) return true;
        p.start = w.length;
        return false;
    }
    const automaton_step& on_lf = transitions[p.s][CLASS_LF];
    p.out[p.count++] = on_lf.token;
    p.s = on_lf.next;
    p.start = lowest(lfs) + 1;
    p.carry = CARRY_NONE;
    return false;
}

// A C comment carried in: most often it closes before any line end or CR.
// A CR or a stop in it hands it to its own state at the window's start.
template <class block, bool counting>
__attribute__((always_inline)) inline bool end_carried_c_comment(const window<block>& w, code_lines_place& p, int& stop)
{
    const state_run& comment = runs.of_state[p.s];
    if (comment.star_slash_to_code_lines) {
        w.find_markers();
        const std::uint64_t closes = w.closes_c;
        if (closes && !((w.lf | w.cr) & (lowest_bit(closes) - 1))) {
            p.s = comment.closed_state;
            p.start = lowest(closes) + 2;
            p.carry = CARRY_NONE;
            return false;
        }
    }
    const comment_end found = find_comment_end(w, comment, 0);
    if (found.blocked) {
        stop = 0;
        return true;
    }
    enter_lines<counting>(w.lf & found.text, comment.token, p.out, p.count, p.counted);
    if (found.close) {
        p.s = comment.closed_state;
        p.start = lowest(found.close) + 2;
        p.carry = CARRY_NONE;
        if (runs.of_state[p.s].kind != RUN_CODE_LINES) {
            stop = p.start;
            return true;
        }
    } else {
        p.start = w.length;
        if (found.star_at_end) {
            p.s = comment.star_state;  // the next byte may close it
            p.carry = CARRY_NONE;
        }
    }
    return false;
}

// A literal carried in ends at its quote; a line end in it hands it to its
// own state at the window's start.
template <class block>
__attribute__((always_inline)) inline bool end_carried_literal(const window<block>& w, code_lines_place& p)
{
    const state_run& literal = runs.of_state[p.s];
    const literal_scan found = scan_literal(w, literal, 0);
    if (found.ends) {
        if (!found.closes) return true;
        p.s = transitions[p.s][literal.quote_class].next;
        p.start = lowest(found.ends) + 1;
        p.carry = CARRY_NONE;
        return false;
    }
    p.start = w.length;
    const int at_end = literal_state_at_window_end(w, found, literal, p.s);
    if (at_end != p.s) {  // an escape goes on into the next window: the literal's state takes it
        p.s = at_end;
        p.carry = CARRY_NONE;
    }
    return false;
}

// What the window's start does to what the run carries into it. True where
// the run stops there, at `stop`.
template <class block, bool counting>
__attribute__((always_inline)) inline bool take_carried(const window<block>& w, code_lines_place& p, int& stop)
{
    stop = 0;
    switch (p.carry) {
    case CARRY_NONE: return false;
    case CARRY_CPP_COMMENT: return end_carried_cpp_comment(w, p);
    case CARRY_C_COMMENT: return end_carried_c_comment<block, counting>(w, p, stop);
    case CARRY_LITERAL: return end_carried_literal(w, p);
    }
    return false;
}

// The lines of a stretch after its first line end (the bit `first`), each
// of which begins in the repeating state, told apart by their mark counts
// from the masks at once: `ends` their line ends, `marks` the stretch's marks
// after the first end. In the set of those ends and marks, a line holds a
// mark where the bit next below its end is a mark; one mark where the bit
// below that mark is an end (it is its line's first), and one brace where
// that mark is a brace besides. The counting form adds the lines up by mark
// count, with no step a line; the token form enters each line's token in
// order.
template <bool counting>
__attribute__((always_inline)) inline void take_repeated_lines(code_lines_place& p, std::uint64_t first,
                                                               std::uint64_t ends, std::uint64_t marks,
                                                               std::uint64_t braces)
{
    const std::uint64_t set = first | ends | marks;
    const std::uint64_t with_marks = ends & next_in(set, marks);
    const std::uint64_t openings = marks & next_in(set, first | ends);
    const std::uint64_t one_mark = ends & next_in(set, openings);
    const std::uint64_t one_brace = ends & next_in(set, openings & braces);
    const std::uint64_t of_count[4] = {ends & ~with_marks, one_brace, one_mark & ~one_brace, with_marks & ~one_mark};
    if constexpr (counting) {
        for (int marks_count = NO_MARK; marks_count <= MARKS; ++marks_count)
            p.repeated[marks_count] += static_cast<std::uint64_t>(__builtin_popcountll(of_count[marks_count]));
    } else {
        const state_run& run = runs.of_state[runs.repeating_lines];
        for (; ends; ends &= ends - 1) {
            const std::uint64_t end = lowest_bit(ends);
            int marks_count = NO_MARK;
            for (int k = ONE_BRACE; k <= MARKS; ++k)
                if (of_count[k] & end) marks_count = k;
            p.out[p.count++] = static_cast<int>(run.line_end[marks_count] & 0xFF);
        }
    }
}

// The stretch of code lines from the place's start up to the next stop or
// the window's end: each line end in it returns its line's token, the first
// one by the table's step from the stretch's state, the rest, where that
// step leads to the repeating state, by take_repeated_lines. Returns
// the stops ahead, none where the stretch ran to the window's end; the state
// is then the one after the stretch's marks. At a stop, which mostly opens a
// line, the marks' state is looked up only where marks are left; at the
// window's end always, as whether any are left there is data, and a branch on
// it mispredicts.
template <class block, bool counting>
__attribute__((always_inline)) inline std::uint64_t take_stretch(const window<block>& w, code_lines_place& p)
{
    const std::uint64_t ahead = ~std::uint64_t{0} << p.start;
    const std::uint64_t next_stop = w.code_stops & ahead;
    const std::uint64_t before_stop = ~next_stop & (next_stop - 1);
    std::uint64_t marks_left = w.marks & ahead & before_stop;
    std::uint64_t ends = w.line_ends & ahead & before_stop;
    if (runs.lines_repeat && ends) {
        const std::uint64_t first = lowest_bit(ends);
        const std::uint64_t up_to_first = first ^ (first - 1);
        const unsigned line_end = runs.of_state[p.s].line_end[mark_count_of(marks_left & up_to_first, w.braces)];
        p.out[p.count++] = static_cast<int>(line_end & 0xFF);
        p.s = static_cast<int>(line_end >> 8);
        ends ^= first;
        marks_left &= ~up_to_first;
        // Only where a second line end follows: the masks for a stretch of
        // one line cost 17 % on the escape-dense literals and 13 % on the
        // comment-heavy headers (AVX2, one core), whose stretches mostly hold one.
        if (ends && p.s == runs.repeating_lines) {
            take_repeated_lines<counting>(p, first, ends, marks_left, w.braces);
            marks_left &= from(highest(first | ends) + 1);  // the marks after the last end
            ends = 0;
        }
    }
    for (; ends; ends &= ends - 1) {
        const std::uint64_t up_to_end = ends ^ (ends - 1);
        const unsigned line_end = runs.of_state[p.s].line_end[mark_count_of(marks_left & up_to_end, w.braces)];
        marks_left &= ~up_to_end;
        p.out[p.count++] = static_cast<int>(line_end & 0xFF);
        p.s = static_cast<int>(line_end >> 8);
    }
    if (!next_stop || marks_left) p.s = runs.of_state[p.s].after_marks[mark_count_of(marks_left, w.braces)];
    return next_stop;
}

// A comment that opens at a stop, an opener (the bit `opener`, `here` being
// the state's run there), and closes on its line in the window, or goes on past the window
// without a CR, taken whole. A C++ comment returns its token at the line end
// (`line_end`, the bit of the stop's line end; none where the line goes on
// into the next window). A C comment leaves the rest of its line to the state
// after it, which returns the line's token at once where the rest holds no
// stop. A CR in the comment, but for the CR of a CR LF that ends the line,
// and anything else leave the stop to its own handling: false.
template <class block>
__attribute__((always_inline)) inline bool take_comment(const window<block>& w, const state_run& here,
                                                        std::uint64_t opener, std::uint64_t line_end,
                                                        code_lines_place& p)
{
    w.find_markers();
    // The bytes after the two-byte marker, up to the line end or the window's.
    const std::uint64_t line = (line_end | (line_end - 1)) & w.valid;
    const std::uint64_t text = line & ~((opener << 2) - 1);
    const std::uint64_t crs = w.cr & text & ~line_end;
    if (opener & w.opens_cpp) {
        if (!here.slash_slash || crs) return false;
        if (line_end) {
            p.out[p.count++] = here.slash_slash_token;
            p.s = here.slash_slash_after;
            p.start = lowest(line_end) + 1;
        } else {
            p.s = here.slash_slash;
            p.carry = CARRY_CPP_COMMENT;
        }
        return true;
    }
    if (!(opener & w.opens_c) || !here.slash_star_closed) return false;
    const std::uint64_t close = lowest_bit(w.closes_c & text);  // its star
    if (crs & (close - 1)) return false;
    if (!close) {
        // Lines of a C comment, and a star at the window's end that the
        // next byte may close, are for the comment's own run.
        if (line_end || ((w.stars & text) >> (w.length - 1))) return false;
        p.s = here.slash_star;
        p.carry = CARRY_C_COMMENT;
        return true;
    }
    p.s = here.slash_star_closed;
    const std::uint64_t rest = line & ~((close << 2) - 1);
    if (!line_end || (w.code_stops & rest)) {
        p.start = lowest(close) + 2;
        return true;
    }
    const std::uint64_t rest_marks = w.marks & rest;
    const unsigned step = runs.of_state[p.s].line_end[rest_marks ? mark_count_of(rest_marks, w.braces) : NO_MARK];
    p.out[p.count++] = static_cast<int>(step & 0xFF);
    p.s = static_cast<int>(step >> 8);
    p.start = lowest(line_end) + 1;
    return true;
}

// The whole lines from the opener `at`, in the repeating state, up to the
// first one that the masks cannot take: each line's first mark either opens
// a C++ comment, which runs to the line end, or a C comment that closes on
// the line with white space alone after it, or the line holds no stop. The
// comments' bytes are found for all lines at once: each first mark that
// opens one, and its line end or close, found by next_in (one line each, so
// that no two searches carry into the same places), give the comment's
// bytes by a subtraction of the two masks. A stop outside them, a lone CR,
// a C comment that meets a line end, or a mark after a close ends what is
// taken; a wrong search can only be wrong above its own line's start, and
// lines from there on are not taken. True where a line was taken: the place
// then starts after the last one, in the repeating state again, or, where
// no line end is left in the window, goes on as take_comment takes the last
// line's comment.
template <bool counting, class block>
__attribute__((always_inline)) inline bool take_comment_lines(const window<block>& w, code_lines_place& p,
                                                              std::uint64_t at)
{
    const std::uint64_t area = ~(at - 1) & w.valid;
    const std::uint64_t ends = w.line_ends & area;
    if (!ends) return false;
    w.find_markers();
    const std::uint64_t set = w.marks | ends;
    const std::uint64_t starts = at | ((ends << 1) & area);
    const std::uint64_t first = (~set + starts) & set & w.marks;  // each line's first mark
    const std::uint64_t cpp_openers = first & w.opens_cpp, c_openers = first & w.opens_c;
    const std::uint64_t cpp_ends = next_in(ends, cpp_openers);
    // Each C comment's close or line end, from the byte after its marker on.
    const std::uint64_t close_or_end = ends | w.closes_c;
    const std::uint64_t hits = (~close_or_end + (c_openers << 2)) & close_or_end;
    const std::uint64_t closes = hits & w.closes_c;
    const std::uint64_t comments = (cpp_ends - cpp_openers) | ((closes << 2) - c_openers);
    const std::uint64_t after_close = (~set + (closes << 2)) & set;
    const std::uint64_t lone_crs = w.cr & ~w.line_ends;
    const std::uint64_t stopped =
        ((w.code_stops & ~comments) | (hits & ends) | (after_close & w.marks) | lone_crs) & area;
    const std::uint64_t taken = ends & below_first(stopped);
    if (!taken) return false;
    const std::uint64_t c_ends = next_in(ends, c_openers);
    const std::uint64_t plain = taken & ~(cpp_ends | c_ends);
    const std::uint64_t with_marks = next_in(ends, first);
    const std::uint64_t one_mark = next_in(set, first) & ends;
    const std::uint64_t one_brace = next_in(set, first & w.braces) & ends;
    const std::uint64_t of_count[4] = {plain & ~with_marks, plain & one_brace, plain & one_mark & ~one_brace,
                                       plain & with_marks & ~one_mark};
    if constexpr (counting) {
        for (int marks_count = NO_MARK; marks_count <= MARKS; ++marks_count)
            p.repeated[marks_count] += static_cast<std::uint64_t>(__builtin_popcountll(of_count[marks_count]));
        p.repeated[4] += static_cast<std::uint64_t>(__builtin_popcountll(taken & cpp_ends));
        p.repeated[5] += static_cast<std::uint64_t>(__builtin_popcountll(taken & c_ends));
    } else {
        const state_run& run = runs.of_state[runs.repeating_lines];
        for (std::uint64_t left = taken; left; left &= left - 1) {
            const std::uint64_t end = lowest_bit(left);
            int token;
            if (end & cpp_ends) {
                token = runs.cpp_comment_line_token;
            } else if (end & c_ends) {
                token = runs.c_comment_line_token;
            } else {
                int marks_count = NO_MARK;
                for (int k = ONE_BRACE; k <= MARKS; ++k)
                    if (of_count[k] & end) marks_count = k;
                token = run.line_end[marks_count] & 0xFF;
            }
            p.out[p.count++] = token;
        }
    }
    p.start = highest(taken) + 1;
    // The line that goes on past the window, with no line end left: white
    // space alone, which leaves the state as it is, or a comment that
    // opens it, taken as one on its own line would be.
    if (taken != ends) return true;
    const std::uint64_t last_first = first & from(p.start);
    if (!last_first) {
        p.start = w.length;
        return true;
    }
    if (last_first & (w.opens_cpp | w.opens_c)) take_comment(w, runs.of_state[p.s], last_first, 0, p);
    return true;
}

// A comment marker at the stop `limit` that take_comment left: a C++
// comment's hands the rest to the comment's own run (a CR before its LF); a
// C comment with no CR or stop in it is taken whole, each line end in it
// counted. True where the code-lines run goes on at the place's start.
template <class block, bool counting>
__attribute__((always_inline)) inline bool open_comment(const window<block>& w, code_lines_place& p, int limit,
                                                        int& stop)
{
    const state_run& here = runs.of_state[p.s];
    const int next_class = limit + 1 < w.length ? byte_classes[w.bytes[limit + 1]] : static_cast<int>(byte_class_count);
    if (here.slash_slash && next_class == runs.cpp_second) {
        p.s = here.slash_slash;
        stop = limit + 2;
        return false;
    }
    if (!here.slash_star || next_class != runs.c_second) return false;
    const state_run& comment = runs.of_state[here.slash_star];
    const comment_end found = find_comment_end(w, comment, limit + 2);
    p.s = here.slash_star;
    stop = limit + 2;
    if (found.blocked) return false;
    enter_lines<counting>(w.lf & found.text, comment.token, p.out, p.count, p.counted);
    if (found.close) {
        p.s = comment.closed_state;
        p.start = lowest(found.close) + 2;
        if (runs.of_state[p.s].kind == RUN_CODE_LINES) return true;
        stop = p.start;
    } else if (found.star_at_end) {
        p.s = comment.star_state;  // the next byte may close it
        stop = w.length;
    } else {
        p.carry = CARRY_C_COMMENT;
        stop = w.length;
    }
    return false;
}

// A literal that the quote at the stop `limit` opens: one that closes in the
// window is taken whole; a line end in it leaves it to its own state, and one
// that goes on past the window is carried. True where the code-lines run goes
// on at the place's start.
template <class block>
__attribute__((always_inline)) inline bool open_literal(const window<block>& w, code_lines_place& p, int limit,
                                                        int quote, int& stop)
{
    const state_run& literal = runs.of_state[runs.of_state[p.s].opens[quote]];
    const literal_scan found = scan_literal(w, literal, limit + 1);
    p.s = runs.of_state[p.s].opens[quote];
    if (found.ends) {
        if (found.closes) {
            p.s = transitions[p.s][literal.quote_class].next;
            p.start = lowest(found.ends) + 1;
            return true;
        }
        stop = limit + 1;  // a line end in the literal: its state takes over
        return false;
    }
    const int at_end = literal_state_at_window_end(w, found, literal, p.s);
    if (at_end == p.s) p.carry = CARRY_LITERAL;
    p.s = at_end;
    stop = w.length;
    return false;
}

// The stop that a stretch ended at (the lowest of `stops`): a comment or a
// literal that it opens is taken where it can be. True where the code-lines
// run goes on at the place's start; else it ends at `stop`.
template <class block, bool counting>
__attribute__((always_inline)) inline bool take_stop(const window<block>& w, code_lines_place& p, std::uint64_t stops,
                                                     int& stop)
{
    const int limit = lowest(stops);
    stop = limit;
    const int byte_class = byte_classes[w.bytes[limit]];
    if (byte_class == runs.opener) {
        if (popcount_is_cheap && runs.comment_lines_repeat && p.s == runs.repeating_lines &&
            take_comment_lines<counting>(w, p, lowest_bit(stops)))
            return true;
        const std::uint64_t before_stop = ~stops & (stops - 1);
        if (take_comment(w, runs.of_state[p.s], lowest_bit(stops), lowest_bit(w.line_ends & ~before_stop), p))
            return true;
        return open_comment<block, counting>(w, p, limit, stop);
    }
    const int quote = byte_class == runs.quotes[0] ? 0 : byte_class == runs.quotes[1] ? 1 : -1;
    if (quote >= 0 && runs.of_state[p.s].opens[quote]) return open_literal(w, p, limit, quote, stop);
    return false;
}

// The code-lines run from byte `start` of the cursor's window in state s,
// over as many windows as it lasts (this one alone where `this_window_only`).
// Returns the byte of the window then in hand where it stops, s being the
// state there; the tokens it finds go to out.
template <class block, bool counting>
__attribute__((always_inline)) inline int scan_code_lines(window_cursor<block>& c, int& s, int start,
                                                          bool this_window_only, int* out, int& count,
                                                          std::uint64_t (&repeated)[6], std::int64_t* counted)
{
    const window<block>& w = c.w;
    code_lines_place p{s, start, CARRY_NONE, out, count, repeated, counted};
    int stop;
    for (;;) {  // each window
        if (take_carried<block, counting>(w, p, stop)) break;
        for (;;) {  // each stretch up to a stop
            stop = w.length;
            if (p.carry != CARRY_NONE || p.start >= w.length) break;
            const std::uint64_t stops = take_stretch<block, counting>(w, p);
            if (!stops || !take_stop<block, counting>(w, p, stops, stop)) break;
        }
        // The run goes on into the next window where its state or its carry goes on.
        if (stop < w.length || this_window_only ||
            (p.carry == CARRY_NONE && runs.of_state[p.s].kind != RUN_CODE_LINES) || !c.advance(p.count))
            break;
        p.start = 0;
    }
    s = p.s;
    count = p.count;
    return stop;
}

// Where the whole scan stands: its state, the byte of the window it is at,
// and, for a C++ comment with a CR in it and no LF after it in this window,
// the comment's own scan (`outer`) while the rest of the window is scanned
// from the state after that CR. Such a rest holds neither LF nor CR, so that
// scan finds no token.
struct fast_place {
    scan_state scan;
    int i;
    bool after_cr;
    scan_state outer;
    int* out;
    int count;
    std::uint64_t repeated[6];  // the counting form's lines, as in code_lines_place
    std::int64_t* counted;
};

// The code-lines run. True where the byte it stops at is to be stepped.
template <class block, bool counting>
__attribute__((always_inline)) inline bool code_lines_run(window_cursor<block>& c, fast_place& f)
{
    int s = f.scan.state;
    f.i = scan_code_lines<block, counting>(c, s, f.i, f.after_cr, f.out, f.count, f.repeated, f.counted);
    f.scan.state = static_cast<std::uint8_t>(s);
    return f.i < c.w.length && runs.of_state[s].kind == RUN_CODE_LINES;
}

// C comment text, over as many windows as it lasts: each line end counted up
// to a close, a stop, or a star or CR at the end of what is in hand, which
// the next input may take further. True where the byte there is to be stepped.
template <class block, bool counting>
__attribute__((always_inline)) inline bool c_comment_run(window_cursor<block>& c, const state_run& run, fast_place& f)
{
    const window<block>& w = c.w;
    int limit;
    std::uint64_t closes;
    for (;;) {  // each window
        const std::uint64_t stars = w.stars_of(run);
        closes = w.closes_of(run);
        const std::uint64_t last = std::uint64_t{1} << (w.length - 1);
        const std::uint64_t crs = run.cr_lf ? w.cr & from(f.i) & w.valid : 0;
        const std::uint64_t ends =
            (closes | ((stars | crs) & last) | (run.stops ? w.of_set(run.stops) : 0)) & from(f.i) & w.valid;
        limit = ends ? lowest(ends) : w.length;
        enter_lines<counting>((crs | (w.lf & ~(crs << 1))) & span(f.i, limit), run.token, f.out, f.count, f.counted);
        if (limit < w.length || f.after_cr || !c.advance(f.count)) break;
        f.i = 0;
    }
    if (limit >= w.length) {
        f.i = w.length;
        return false;
    }
    const std::uint64_t here = std::uint64_t{1} << limit;
    if (closes & here) {
        f.scan.state = run.closed_state;
        f.i = limit + 2;
        return false;
    }
    if ((w.stars_of(run) & here) && limit + 1 == w.length) {
        f.scan.state = run.star_state;
        f.i = w.length;
        return false;
    }
    f.i = limit;
    return true;
}

// A literal up to its end in the window. True where the end is to be stepped.
template <class block>
__attribute__((always_inline)) inline bool literal_run(const window<block>& w, const state_run& run, fast_place& f)
{
    const literal_scan found = scan_literal(w, run, f.i);
    if (!found.ends) {
        f.scan.state = static_cast<std::uint8_t>(literal_state_at_window_end(w, found, run, f.scan.state));
        f.i = w.length;
        return false;
    }
    f.i = lowest(found.ends);
    return true;
}

// The bytes that keep the state, skipped. True where one that does not is to be stepped.
template <class block>
__attribute__((always_inline)) inline bool staying_run(const window<block>& w, const state_run& run, fast_place& f)
{
    const std::uint64_t others = ~w.of_set(run.stays) & from(f.i) & w.valid;
    if (!others) {
        f.i = w.length;
        return false;
    }
    f.i = lowest(others);
    return true;
}

// A C++ comment match, which runs to the first LF; without one in this
// window, only the last CR and what follows it matter.
template <class block>
__attribute__((always_inline)) inline void cpp_comment_run(const window<block>& w, fast_place& f)
{
    const std::uint64_t line_feeds = w.lf & from(f.i) & w.valid;
    if (line_feeds) {
        const automaton_step& on_lf = transitions[f.scan.state][CLASS_LF];
        f.out[f.count++] = on_lf.token;
        f.scan.state = on_lf.next;
        f.scan.cpp_seen_cr = false;
        f.i = lowest(line_feeds) + 1;
        return;
    }
    const std::uint64_t returns = w.cr & from(f.i) & w.valid;
    if (returns) {
        f.scan.cpp_seen_cr = true;
        f.scan.after_last_cr = state_after_lone_cr;
        f.i = highest(returns) + 1;
    }
    if (f.scan.cpp_seen_cr && f.i < w.length) {
        f.outer = f.scan;
        f.after_cr = true;
        f.scan = scan_state{};
        f.scan.state = f.outer.after_last_cr;
    } else {
        f.i = w.length;
    }
}

// One table step on the byte at the place.
template <class block>
__attribute__((always_inline)) inline void step_byte(const window<block>& w, fast_place& f)
{
    const automaton_step s = byte_steps[f.scan.state][w.bytes[f.i++]];
    f.scan.state = s.next;
    if (s.action == ACTION_RETURN) {
        f.scan.cpp_seen_cr = false;
        f.out[f.count++] = s.token;
    } else if (s.action == ACTION_DEFAULT_RULE) {
        f.out[f.count++] = SCAN_DEFAULT_RULE;
    }
}

// The fast path over one vector width (scan_engine.h's fast_scanner), in the
// counting form or the token form.
template <class block, bool counting>
void scan_windows(scan_state& scan_in_out, const unsigned char*& position, const unsigned char* end, scan_batch& batch)
{
    batch.count = 0;
    for (std::int64_t& lines : batch.counted) lines = 0;
    if (position >= end) return;
    // Local copies: stores through byte-sized fields may alias any byte, and
    // would make the compiler reload the window's fields after each one.
    fast_place f{scan_in_out, 0, false, scan_state{}, batch.entries, 0, {0, 0, 0, 0, 0, 0}, batch.counted};
    window_cursor<block> c;
    c.at = position;
    c.end = end;
    load_window(c.w, c.at, end, c.tail);
    const window<block>& w = c.w;
    for (;;) {
        if (f.i >= w.length) {
            if (f.after_cr) {
                f.outer.after_last_cr = f.scan.state;
                f.scan = f.outer;
                f.after_cr = false;
            }
            if (!c.advance(f.count)) break;
            f.i = 0;
        }
        const state_run& run = runs.of_state[f.scan.state];
        const run_kind kind = run.kind;
        if (kind == RUN_CODE_LINES) {
            if (!code_lines_run<block, counting>(c, f)) continue;
        } else if (kind == RUN_C_COMMENT) {
            if (!c_comment_run<block, counting>(c, run, f)) continue;
        } else if (kind == RUN_LITERAL) {
            if (!literal_run(w, run, f)) continue;
        } else if (kind == RUN_STAYING) {
            if (!staying_run(w, run, f)) continue;
        } else if (kind == RUN_CPP_COMMENT) {
            cpp_comment_run(w, f);
            continue;
        }
        step_byte(w, f);
    }
    scan_in_out = f.scan;
    batch.count = f.count;
    if constexpr (counting)
        for (int k = NO_MARK; k <= MARKS; ++k)
            batch.counted[runs.of_state[runs.repeating_lines].line_end[k] & 0xFF] +=
                static_cast<std::int64_t>(f.repeated[k]);
    if constexpr (counting) {
        batch.counted[runs.cpp_comment_line_token] += static_cast<std::int64_t>(f.repeated[4]);
        batch.counted[runs.c_comment_line_token] += static_cast<std::int64_t>(f.repeated[5]);
    }
    position = c.at + w.length;
}

}  // namespace
