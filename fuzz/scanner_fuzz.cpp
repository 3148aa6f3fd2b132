// Fuzzes the line scanner: on every input the token stream must be well
// formed, and every path (fast, plain, handed over in pieces of any size)
// must agree with the interpreter of the rule list; the fast path's counting
// form, which keeps no order, must give the lines of each kind, the end code
// and the default rule's bytes that the token stream adds up to.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "reference_scanner.h"
#include "scanner/line_tokens.h"
#include "scanner/scan_memory.h"
#include "scanner/scan_width.h"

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

bool same(const scan_outcome& a, const reference_outcome& b)
{
    return a.tokens == b.tokens && a.default_rule_bytes == b.default_rule_bytes;
}

bool same(const counted_lines& counted, const scan_outcome& tokens)
{
    std::int64_t of_kind[10] = {};
    for (int token : tokens.tokens) ++of_kind[line_kind(token)];
    for (int kind = 0; kind < 10; ++kind)
        if (counted.lines.of_kind[kind] != of_kind[kind]) return false;
    return counted.end == tokens.tokens.back() &&
           counted.default_rule_bytes == static_cast<long long>(tokens.default_rule_bytes.size());
}

// The token stream is well formed: known codes, one end code, last, and
// only LF bytes from the default rule.
void check_token_stream(const scan_outcome& outcome)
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
    for (char c : outcome.default_rule_bytes)
        if (c != '\n') fail("the default rule copied a byte other than LF");
}

// A plain line token comes right before END_OF_INPUT exactly when the
// rule-list interpreter says that the input ended inside a literal.
void check_literal_at_end(const scan_outcome& outcome, const reference_outcome& reference)
{
    const auto& tokens = outcome.tokens;
    const bool plain_before_end =
        tokens.size() >= 2 && tokens.back() == END_OF_INPUT &&
        (tokens[tokens.size() - 2] == CODE_LINE || tokens[tokens.size() - 2] == CODE_C_COMMENT_LINE);
    if (plain_before_end != reference.ended_inside_literal)
        fail("a plain token before END_OF_INPUT without a literal open at the end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const scan_outcome fast = scan_memory(input, scan_path::fast);
    check_token_stream(fast);
    if (!same(fast, scan_memory(input, scan_path::plain))) fail("fast and plain paths differ");
    if (size <= 4096) {
        const reference_outcome reference = reference_scan(input);
        check_literal_at_end(fast, reference);
        if (!same(fast, reference)) fail("fast path and rule list differ");
    }
    // Pieces of one size chosen by the input itself, and of one byte.
    const std::size_t piece = size ? 1 + data[0] % 31 : 1;
    if (!same(fast, scan_memory(input, scan_path::fast, piece))) fail("pieces change the fast path");
    if (!same(fast, scan_memory(input, scan_path::fast, 1))) fail("single bytes change the fast path");
    // Every vector width this processor runs, whole and in those pieces.
    for (scan_width width : scan_widths_here()) {
        if (!same(fast, scan_memory(input, scan_path::fast, 0, width))) fail("vector widths differ");
        if (!same(fast, scan_memory(input, scan_path::fast, piece, width))) fail("vector widths differ in pieces");
        if (!same(count_memory(input, 0, width), fast)) fail("the counting form differs");
        if (!same(count_memory(input, piece, width), fast)) fail("the counting form differs in pieces");
    }
    return 0;
}
