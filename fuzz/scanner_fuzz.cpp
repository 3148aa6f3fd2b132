// Fuzzes the line scanner: on every input the token stream must be well
// formed, and every path (fast, plain, handed over in pieces of any size)
// must agree with the interpreter of the rule list.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "reference_scanner.h"
#include "scanner/line_tokens.h"
#include "scanner/scan_engine.h"
#include "scanner/scan_memory.h"
#include "scanner/start_conditions.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "scanner_fuzz: %s\n", what);
    std::abort();
}

bool same(const scan_outcome& a, const scan_outcome& b)
{
    return a.tokens == b.tokens && a.default_rule_bytes == b.default_rule_bytes;
}

// Whether the input ends inside a literal: scanned whole, the state then.
bool ends_inside_literal(std::string_view input)
{
    scan_state state;
    const auto* at = reinterpret_cast<const unsigned char*>(input.data());
    const auto* end = at + input.size();
    while (at < end) scan_plain(state, at, end);
    // A C++ comment that a CR ended leaves the bytes after that CR to decide.
    const int last = is_cpp_comment_state(state.state) && state.cpp_seen_cr ? state.after_last_cr : state.state;
    const start_condition condition = condition_of(static_cast<automaton_state>(last));
    return condition == STRING || condition == CHAR || condition == STRING_WITH_COMMENT ||
           condition == CHAR_WITH_COMMENT;
}

void check_token_stream(const scan_outcome& outcome, std::string_view input)
{
    const auto& tokens = outcome.tokens;
    if (tokens.empty()) fail("no token");
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const int t = tokens[i];
        const bool known = (t >= EMPTY_LINE && t <= CODE_BOTH_COMMENTS_LINE) ||
                           (t >= END_OF_INPUT && t <= FINAL_CODE_BOTH_COMMENTS_LINE);
        if (!known) fail("a code outside the token table");
        if (is_end_token(t) != (i + 1 == tokens.size())) fail("not exactly one end code, last");
    }
    const bool plain_before_end =
        tokens.size() >= 2 && tokens.back() == END_OF_INPUT &&
        (tokens[tokens.size() - 2] == CODE_LINE || tokens[tokens.size() - 2] == CODE_C_COMMENT_LINE);
    if (plain_before_end != ends_inside_literal(input))
        fail("a plain token before END_OF_INPUT without a literal open at the end");
    for (char c : outcome.default_rule_bytes)
        if (c != '\n') fail("the default rule copied a byte other than LF");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const scan_outcome fast = scan_memory(input, scan_path::fast);
    check_token_stream(fast, input);
    if (!same(fast, scan_memory(input, scan_path::plain))) fail("fast and plain paths differ");
    if (size <= 4096 && !same(fast, reference_scan(input))) fail("fast path and rule list differ");
    // Pieces of one size chosen by the input itself, and of one byte.
    const std::size_t piece = size ? 1 + data[0] % 31 : 1;
    if (!same(fast, scan_memory(input, scan_path::fast, piece))) fail("pieces change the fast path");
    if (!same(fast, scan_memory(input, scan_path::fast, 1))) fail("single bytes change the fast path");
    return 0;
}
