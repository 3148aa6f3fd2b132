// The fast path. The input is taken 64 bytes at a time; for each window, bit
// masks say where the bytes are that can change the current state, and the
// automaton steps only on those. Which bytes those are, for each state, is
// derived from the transition table, and so are the C++ comment match's
// states and its token: the fast path does nothing the table does not say.
#include <array>
#include <cstring>

#include "byte_search.h"
#include "scan_engine.h"

namespace {

// How a state gets over the bytes that leave it unchanged.
enum skip_kind : std::uint8_t {
    SKIP_NONE,              // every byte changes the state: step on it
    SKIP_TO_STOP_BYTES,     // at most five bytes act: go to the next of them
    SKIP_WHITE_SPACE,       // white space stays (and CR, with cr_stays)
    SKIP_RUN_OF_BYTE,       // one byte stays: go past its run
    SKIP_INTO_WHITE_SPACE,  // white space leads to a SKIP_WHITE_SPACE state (line starts)
    SKIP_CPP_COMMENT,       // the match runs to the first LF
    SKIP_LINE_RUN,          // whole lines of code, white space and braces, classified a window at a time
    SKIP_COMMENT_RUN,       // C comment text up to a possible end of the comment, a window at a time
};

struct skip_entry {
    skip_kind kind = SKIP_NONE;
    std::uint8_t stop_set = 0;  // which of the stop sets: the stop bytes, or the one byte that stays
    bool cr_stays = false;
    bool literal = false;  // backslash pairs leave the state unchanged
    std::uint8_t white_space_state = 0;
    std::uint8_t run_role = 0;  // SKIP_LINE_RUN: which of the line run's states; SKIP_COMMENT_RUN: which run
};

// Three states in which lines of code, white space and braces go as at a
// line start: white space keeps each state, a brace leads from the line
// start to the brace state and from there to code, any other such byte leads
// to code, and a line end returns each state's token and goes back to the
// line start. Bytes of no such kind (quotes, slashes, CR) stop the run.
enum line_run_role : std::uint8_t { ROLE_LINE_START, ROLE_BRACE, ROLE_CODE };

struct line_run {
    bool found = false;
    std::uint8_t state[3];  // by role
    std::uint8_t token[3];  // the token a line end returns, by role
    std::uint8_t brace_set = 0, stop_set = 0;
    bool cr_lf_ends_lines = false;  // a CR that an LF follows ends a line as the LF would, the LF with it
};

// A C comment's text: a state that every byte keeps but the stars (which lead
// to a star state), the line end (which returns its token and keeps it) and
// the stop bytes (CR); the star state does what the comment state does but on
// the closers (the slash) and on further stars. Up to the first star that a
// closer follows, or a star at the end of the input in hand, or a stop byte,
// the text only adds a token for each line end.
struct comment_run {
    std::uint8_t token = 0;
    std::uint8_t star_set = 0, closer_set = 0, stop_set = 0;
};
constexpr int max_comment_runs = 4;

// The masks that a window can compute: one for each distinct set of stop
// bytes that the states use, then white space, backslash, LF and CR.
constexpr int max_stop_sets = 12;
constexpr int white_space_mask_index = max_stop_sets;
constexpr int backslash_mask_index = max_stop_sets + 1;
constexpr int lf_mask_index = max_stop_sets + 2;
constexpr int cr_mask_index = max_stop_sets + 3;
constexpr int mask_count = max_stop_sets + 4;

struct fast_tables {
    std::array<std::array<automaton_step, 256>, automaton_state_count> steps;  // indexed by byte
    std::array<skip_entry, automaton_state_count> skips;
    stop_bytes stop_sets[mask_count];
    int stop_set_count = 0;
    line_run lines;
    comment_run comments[max_comment_runs];
    int comment_run_count = 0;
};

bool is_go(const automaton_step& s, int next) { return s.action == ACTION_NONE && s.next == next; }

int add_stop_set(fast_tables& t, const unsigned char* bytes, int count)
{
    const stop_bytes wanted = make_stop_bytes(bytes, count);
    for (int i = 0; i < t.stop_set_count; ++i)
        if (t.stop_sets[i].count == count && std::memcmp(t.stop_sets[i].byte, wanted.byte, sizeof wanted.byte) == 0)
            return i;
    if (t.stop_set_count == max_stop_sets) return -1;
    t.stop_sets[t.stop_set_count] = wanted;
    return t.stop_set_count++;
}

skip_entry make_skip_entry(fast_tables& t, int state)
{
    skip_entry entry;
    // A literal: a backslash leads to a state in which a second one leads
    // back, so a run of backslash pairs leaves the state as it was.
    const automaton_step& escape = transitions[state][CLASS_BACKSLASH];
    const automaton_step& back = transitions[escape.next][CLASS_BACKSLASH];
    entry.literal =
        escape.action == ACTION_NONE && escape.next != state && back.action == ACTION_NONE && back.next == state;
    if (transitions[state][CLASS_OTHER].action == ACTION_CPP_BYTE) {
        entry.kind = SKIP_CPP_COMMENT;
        return entry;
    }
    bool stays[256];
    unsigned char stops[256];
    int stop_count = 0, stay_count = 0;
    unsigned char staying_byte = 0;
    for (int byte = 0; byte < 256; ++byte) {
        const automaton_step& s = transitions[state][byte_classes[byte]];
        stays[byte] = s.next == state && s.action == ACTION_NONE;
        if (!stays[byte]) stops[stop_count++] = static_cast<unsigned char>(byte);
        if (stays[byte]) {
            ++stay_count;
            staying_byte = static_cast<unsigned char>(byte);
        }
    }
    bool white_space_stays = true, only_white_space_and_cr_stay = true;
    for (int byte = 0; byte < 256; ++byte) {
        const bool white = byte_classes[byte] == CLASS_WHITE_SPACE;
        if (white && !stays[byte]) white_space_stays = false;
        if (stays[byte] && !white && byte != 0x0D) only_white_space_and_cr_stay = false;
    }
    if (stop_count > 0 && stop_count <= 5) {
        const int set = add_stop_set(t, stops, stop_count);
        if (set >= 0) {
            entry.kind = SKIP_TO_STOP_BYTES;
            entry.stop_set = static_cast<std::uint8_t>(set);
        }
    } else if (white_space_stays && only_white_space_and_cr_stay) {
        entry.kind = SKIP_WHITE_SPACE;
        entry.cr_stays = stays[0x0D];
    } else if (stay_count == 1) {
        const int set = add_stop_set(t, &staying_byte, 1);
        if (set >= 0) {
            entry.kind = SKIP_RUN_OF_BYTE;
            entry.stop_set = static_cast<std::uint8_t>(set);
        }
    }
    return entry;
}

// Finds the line run whose line start is ls, checking every byte against the
// pattern the run assumes; false when the table does not follow it.
bool derive_line_run(fast_tables& t, int ls)
{
    const auto& row = transitions[ls];
    const int br = row[CLASS_BRACE].next, cd = row[CLASS_OTHER].next;
    if (!is_go(row[CLASS_WHITE_SPACE], ls) || !is_go(row[CLASS_BRACE], br) || !is_go(row[CLASS_OTHER], cd) ||
        br == ls || cd == ls || br == cd)
        return false;
    line_run run;
    run.state[ROLE_LINE_START] = static_cast<std::uint8_t>(ls);
    run.state[ROLE_BRACE] = static_cast<std::uint8_t>(br);
    run.state[ROLE_CODE] = static_cast<std::uint8_t>(cd);
    unsigned char braces[256], stops[256];
    int brace_count = 0, stop_count = 0;
    for (int byte = 0; byte < 256; ++byte) {
        const int cls = byte_classes[byte];
        const automaton_step &a = transitions[ls][cls], &b = transitions[br][cls], &c = transitions[cd][cls];
        const bool white = cls == CLASS_WHITE_SPACE;
        if (is_go(a, ls) && is_go(b, br) && is_go(c, cd)) {
            if (!white) return false;  // the run finds white space with the white-space mask
            continue;
        }
        if (white) return false;
        if (is_go(a, br) && is_go(b, cd) && is_go(c, cd)) {
            braces[brace_count++] = static_cast<unsigned char>(byte);
        } else if (is_go(a, cd) && is_go(b, cd) && is_go(c, cd)) {
            // any other byte of a line
        } else if (a.action == ACTION_RETURN && b.action == ACTION_RETURN && c.action == ACTION_RETURN &&
                   a.next == ls && b.next == ls && c.next == ls) {
            if (byte != '\n') return false;  // the run finds line ends with the LF mask
            run.token[ROLE_LINE_START] = a.token;
            run.token[ROLE_BRACE] = b.token;
            run.token[ROLE_CODE] = c.token;
        } else {
            stops[stop_count++] = static_cast<unsigned char>(byte);
        }
        if (brace_count > 5 || stop_count > 5) return false;
    }
    if (run.token[ROLE_CODE] == 0 || brace_count == 0 || stop_count == 0) return false;
    // CR: a stop byte; where it returns the LF's token in every role and an LF
    // after it then goes back to the line start, a CR LF pair is a line end.
    run.cr_lf_ends_lines = true;
    for (int role = ROLE_LINE_START; role <= ROLE_CODE; ++role) {
        const automaton_step& on_cr = transitions[run.state[role]][CLASS_CR];
        const automaton_step& then_lf = transitions[on_cr.next][CLASS_LF];
        if (on_cr.action != ACTION_RETURN || on_cr.token != run.token[role] || !is_go(then_lf, ls))
            run.cr_lf_ends_lines = false;
    }
    const int brace_set = add_stop_set(t, braces, brace_count), stop_set = add_stop_set(t, stops, stop_count);
    if (brace_set < 0 || stop_set < 0) return false;
    run.brace_set = static_cast<std::uint8_t>(brace_set);
    run.stop_set = static_cast<std::uint8_t>(stop_set);
    run.found = true;
    t.lines = run;
    return true;
}

// Finds the comment run of state cm, checking every byte of it and of its star state.
bool derive_comment_run(fast_tables& t, int cm)
{
    if (t.comment_run_count == max_comment_runs) return false;
    comment_run run;
    int st = -1;
    unsigned char stars[256], closers[256], stops[256];
    int star_count = 0, closer_count = 0, stop_count = 0;
    for (int byte = 0; byte < 256; ++byte) {
        const automaton_step& s = transitions[cm][byte_classes[byte]];
        if (is_go(s, cm)) continue;
        if (s.action == ACTION_RETURN && s.next == cm) {
            if (byte != '\n' || run.token) return false;
            run.token = s.token;
        } else if (s.action == ACTION_NONE && s.next != cm && (st < 0 || s.next == st)) {
            st = s.next;
            stars[star_count++] = static_cast<unsigned char>(byte);
        } else {
            stops[stop_count++] = static_cast<unsigned char>(byte);
        }
        if (star_count > 5 || stop_count > 5) return false;
    }
    if (st < 0 || !run.token) return false;
    for (int byte = 0; byte < 256; ++byte) {
        const int cls = byte_classes[byte];
        const automaton_step &on_star = transitions[st][cls], &on_comment = transitions[cm][cls];
        const bool star = is_go(on_comment, st);
        if (star ? is_go(on_star, st)
                 : on_star.next == on_comment.next && on_star.action == on_comment.action &&
                       on_star.token == on_comment.token)
            continue;
        if (star) return false;
        closers[closer_count++] = static_cast<unsigned char>(byte);
        if (closer_count > 5) return false;
    }
    if (closer_count == 0 || stop_count == 0) return false;
    const int star_set = add_stop_set(t, stars, star_count), closer_set = add_stop_set(t, closers, closer_count),
              stop_set = add_stop_set(t, stops, stop_count);
    if (star_set < 0 || closer_set < 0 || stop_set < 0) return false;
    run.star_set = static_cast<std::uint8_t>(star_set);
    run.closer_set = static_cast<std::uint8_t>(closer_set);
    run.stop_set = static_cast<std::uint8_t>(stop_set);
    t.skips[cm].kind = SKIP_COMMENT_RUN;
    t.skips[cm].run_role = static_cast<std::uint8_t>(t.comment_run_count);
    t.comments[t.comment_run_count++] = run;
    return true;
}

fast_tables make_fast_tables()
{
    fast_tables t;
    for (int state = 0; state < automaton_state_count; ++state)
        for (int byte = 0; byte < 256; ++byte) t.steps[state][byte] = transitions[state][byte_classes[byte]];
    for (int state = 0; state < automaton_state_count; ++state) t.skips[state] = make_skip_entry(t, state);
    for (int state = 0; state < automaton_state_count; ++state) {
        const automaton_step& on_space = transitions[state][CLASS_WHITE_SPACE];
        if (t.skips[state].kind == SKIP_NONE && on_space.action == ACTION_NONE && on_space.next != state &&
            t.skips[on_space.next].kind == SKIP_WHITE_SPACE) {
            t.skips[state].kind = SKIP_INTO_WHITE_SPACE;
            t.skips[state].white_space_state = on_space.next;
        }
    }
    // The runs, where the table follows their patterns; a state with none keeps its skip.
    for (int state = 0; state < automaton_state_count && !t.lines.found; ++state) derive_line_run(t, state);
    if (t.lines.found) {
        for (int role = ROLE_LINE_START; role <= ROLE_CODE; ++role) {
            t.skips[t.lines.state[role]].kind = SKIP_LINE_RUN;
            t.skips[t.lines.state[role]].run_role = static_cast<std::uint8_t>(role);
        }
    }
    for (int state = 0; state < automaton_state_count; ++state)
        if (t.skips[state].kind == SKIP_TO_STOP_BYTES) derive_comment_run(t, state);
    const unsigned char backslash = '\\', lf = '\n', cr = '\r';
    t.stop_sets[backslash_mask_index] = make_stop_bytes(&backslash, 1);
    t.stop_sets[lf_mask_index] = make_stop_bytes(&lf, 1);
    t.stop_sets[cr_mask_index] = make_stop_bytes(&cr, 1);
    return t;
}

const fast_tables tables = make_fast_tables();

// 64 bytes of input (fewer at the end, padded with NULs, which stop nothing)
// and the masks over them, each computed when first asked for.
struct window {
    const unsigned char* bytes;
    int length;
    std::uint64_t valid;  // one bit for each byte that belongs to the input
    std::uint32_t computed = 0;
    std::uint64_t masks[mask_count];

    std::uint64_t mask(int which)
    {
        if (!(computed & (1u << which))) {
            masks[which] = which == white_space_mask_index ? white_space_mask(bytes)
                                                           : stop_byte_mask(bytes, tables.stop_sets[which]);
            computed |= 1u << which;
        }
        return masks[which];
    }
};

inline std::uint64_t from(int i) { return ~std::uint64_t{0} << i; }

inline int lowest(std::uint64_t bits) { return __builtin_ctzll(bits); }

inline int highest(std::uint64_t bits) { return 63 - __builtin_clzll(bits); }

// Bits from..to-1 (from < 64).
inline std::uint64_t span(int first, int end) { return from(first) & (end >= 64 ? ~std::uint64_t{0} : ~from(end)); }

// The role that a line run reaches from a role over bytes whose marks are
// those that are not white space; a line end there returns that role's token.
inline int line_run_role_after(int role, std::uint64_t marks, std::uint64_t braces)
{
    if (role == ROLE_CODE || !marks) return role;
    if (role == ROLE_LINE_START && !(marks & (marks - 1)) && (marks & braces)) return ROLE_BRACE;
    return ROLE_CODE;
}

// Scans the window from byte i to its end, adding tokens to the batch. With
// no batch, the bytes are known to hold no CR and no LF, so no token can come.
void scan_window(scan_state& scan_in_out, window& w, int i, scan_batch* batch)
{
    // A local copy: stores through byte-sized fields may alias any byte, and
    // would make the compiler reload the window's fields after each one.
    scan_state scan = scan_in_out;
    int count = batch ? batch->count : 0;
    while (i < w.length) {
        const skip_entry& skip = tables.skips[scan.state];
        // An if-chain in order of frequency: measured faster here than the
        // jump table that a switch compiles to.
        const skip_kind kind = skip.kind;
        if (kind == SKIP_LINE_RUN) {
            const line_run& run = tables.lines;
            const std::uint64_t lfs = w.mask(lf_mask_index);
            std::uint64_t stops = w.mask(run.stop_set), cr_lf = 0;
            if (run.cr_lf_ends_lines) {
                // Each CR that an LF follows in this window ends a line; its LF is part of that line end.
                cr_lf = w.mask(cr_mask_index) & (lfs >> 1);
                stops &= ~cr_lf;
            }
            stops &= from(i) & w.valid;
            const int limit = stops ? lowest(stops) : w.length;
            if (limit > i) {
                const std::uint64_t marks = ~(w.mask(white_space_mask_index) | lfs | cr_lf);
                const std::uint64_t braces = w.mask(run.brace_set);
                std::uint64_t line_ends = (cr_lf | (lfs & ~(cr_lf << 1))) & span(i, limit);
                int role = skip.run_role, start = i;
                while (line_ends) {
                    const int end = lowest(line_ends);
                    line_ends &= line_ends - 1;
                    const std::uint64_t line = start < end ? span(start, end) : 0;
                    batch->entries[count++] = run.token[line_run_role_after(role, marks & line, braces)];
                    role = ROLE_LINE_START;
                    start = end + 1 + static_cast<int>((cr_lf >> end) & 1);
                }
                if (start < limit) role = line_run_role_after(role, marks & span(start, limit), braces);
                scan.state = run.state[role];
                i = start > limit ? start : limit;
            }
            if (i >= w.length) break;
        } else if (kind == SKIP_COMMENT_RUN) {
            const comment_run& run = tables.comments[skip.run_role];
            const std::uint64_t stars = w.mask(run.star_set);
            // A star that a closer follows, or the last star in hand, which the next input may close.
            const std::uint64_t ends = (stars & (w.mask(run.closer_set) >> 1)) |
                                       (stars & (std::uint64_t{1} << (w.length - 1))) | w.mask(run.stop_set);
            const std::uint64_t found = ends & from(i) & w.valid;
            const int limit = found ? lowest(found) : w.length;
            for (std::uint64_t line_ends = w.mask(lf_mask_index) & span(i, limit); line_ends;
                 line_ends &= line_ends - 1)
                batch->entries[count++] = run.token;
            i = limit;
            if (i >= w.length) break;
        } else if (kind == SKIP_TO_STOP_BYTES) {
            const std::uint64_t stops = w.mask(skip.stop_set) & from(i) & w.valid;
            if (!stops) break;
            i = lowest(stops);
            if (skip.literal && w.bytes[i] == '\\') {
                // Pairs of backslashes escape each other and leave the literal
                // open; a last odd one is stepped on below.
                const std::uint64_t others = ~w.mask(backslash_mask_index) & from(i);
                const int run_end = others ? lowest(others) : 64;
                const int run = (run_end < w.length ? run_end : w.length) - i;
                i += run & ~1;
                if ((run & 1) == 0) continue;
            }
        } else if (kind == SKIP_INTO_WHITE_SPACE) {
            if (byte_classes[w.bytes[i]] == CLASS_WHITE_SPACE) {
                scan.state = skip.white_space_state;
                ++i;
                continue;
            }
        } else if (kind == SKIP_WHITE_SPACE) {
            std::uint64_t stays = w.mask(white_space_mask_index);
            if (skip.cr_stays) stays |= w.mask(cr_mask_index);
            const std::uint64_t others = ~stays & from(i) & w.valid;
            if (!others) break;
            i = lowest(others);
        } else if (kind == SKIP_CPP_COMMENT) {
            // The match runs to the first LF; without one in this window, only
            // the last CR and what follows it matter.
            const std::uint64_t line_feeds = w.mask(lf_mask_index) & from(i) & w.valid;
            if (line_feeds) {
                const automaton_step& lf = transitions[scan.state][CLASS_LF];
                batch->entries[count++] = lf.token;
                scan.state = lf.next;
                scan.cpp_seen_cr = false;
                i = lowest(line_feeds) + 1;
                continue;
            }
            const std::uint64_t returns = w.mask(cr_mask_index) & from(i) & w.valid;
            if (returns) {
                scan.cpp_seen_cr = true;
                scan.after_last_cr = state_after_lone_cr;
                i = highest(returns) + 1;
            }
            if (scan.cpp_seen_cr && i < w.length) {
                scan_state after_cr;
                after_cr.state = scan.after_last_cr;
                scan_window(after_cr, w, i, nullptr);
                scan.after_last_cr = after_cr.state;
            }
            break;
        } else if (kind == SKIP_RUN_OF_BYTE) {
            const std::uint64_t others = ~w.mask(skip.stop_set) & from(i) & w.valid;
            if (!others) break;
            i = lowest(others);
        }
        const automaton_step s = tables.steps[scan.state][w.bytes[i++]];
        scan.state = s.next;
        if (s.action == ACTION_RETURN) {
            scan.cpp_seen_cr = false;
            batch->entries[count++] = s.token;
        } else if (s.action == ACTION_DEFAULT_RULE) {
            batch->entries[count++] = SCAN_DEFAULT_RULE;
        }
    }
    scan_in_out = scan;
    if (batch) batch->count = count;
}

}  // namespace

void scan_fast(scan_state& scan, const unsigned char*& position, const unsigned char* end, scan_batch& batch)
{
    batch.count = 0;
    const unsigned char* at = position;
    alignas(16) unsigned char tail[64];
    // A window adds at most one entry per byte: stop while one more might not fit.
    while (at < end && batch.count <= scan_batch::capacity - 64) {
        window w;
        if (end - at >= 64) {
            w.bytes = at;
            w.length = 64;
            w.valid = ~std::uint64_t{0};
        } else {
            w.length = static_cast<int>(end - at);
            std::memset(tail, 0, sizeof tail);
            std::memcpy(tail, at, static_cast<std::size_t>(w.length));
            w.bytes = tail;
            w.valid = (std::uint64_t{1} << w.length) - 1;
        }
        scan_window(scan, w, 0, &batch);
        at += w.length;
    }
    position = at;
}
