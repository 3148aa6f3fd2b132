/*
 * Checks the vectorised scan against a reference result, one vector width after another, and
 * returns at the first width that differs, with the input in the message. The token form is
 * compared first, in exact order, and then the counting form, which is held only to totals derived
 * from the same reference tokens.
 */
#include "fast_widths.h"

#include <cstdint>

#include "scanner/line_tokens.h"
#include "scanner/scan_memory.h"
#include "scanner/scan_width.h"
#include "token_names.h"

testing::AssertionResult fast_widths_agree(const std::string& input, const std::vector<int>& tokens,
                                           const std::string& default_rule_bytes)
{
    for (scan_width width : scan_widths_here()) {
        const scan_outcome fast = scan_memory(input, scan_path::fast, 0, width);
        if (fast.tokens != tokens)
            return testing::AssertionFailure()
                   << scan_width_name(width) << ": " << token_names(fast.tokens) << " where the other path gives "
                   << token_names(tokens) << ", input " << testing::PrintToString(input);
        if (fast.default_rule_bytes != default_rule_bytes)
            return testing::AssertionFailure()
                   << scan_width_name(width) << ": default rule bytes differ, input " << testing::PrintToString(input);
    }
    // Reached only when the token form agreed at each width; piece_size stays at its default of 0.
    return counting_widths_agree(input, tokens, default_rule_bytes);
}

testing::AssertionResult counting_widths_agree(const std::string& input, const std::vector<int>& tokens,
                                               const std::string& default_rule_bytes, std::size_t piece_size)
{
    // Indexed by line_kind, whose results must stay within 0 to 9: kinds 3, 3, 0 give expected[3]
    // = 2 and expected[0] = 1.
    std::int64_t expected[10] = {};
    for (int token : tokens) ++expected[line_kind(token)];
    for (scan_width width : scan_widths_here()) {
        const counted_lines counted = count_memory(input, piece_size, width);
        std::string differ;
        // Gathers each differing kind before failing, so one message shows lines that moved from
        // one kind to another.
        for (int kind = 0; kind < 10; ++kind)
            if (counted.lines.of_kind[kind] != expected[kind])  // by append: a false -Wrestrict of g++ 12
                differ.append(" ")
                    .append(kind ? token_name(kind) : "END_OF_INPUT")
                    .append(" ")
                    .append(std::to_string(counted.lines.of_kind[kind]))
                    .append(" for ")
                    .append(std::to_string(expected[kind]));
        // The empty test must precede back(), which is undefined on an empty vector; an empty
        // token list therefore fails. Default rule bytes are compared by number alone, so "ab" and
        // "ba" count as equal here.
        if (!differ.empty() || tokens.empty() || counted.end != tokens.back() ||
            counted.default_rule_bytes != static_cast<long long>(default_rule_bytes.size()))
            return testing::AssertionFailure()
                   << scan_width_name(width) << " counting in pieces of " << piece_size << ":" << differ << ", end "
                   << token_name(counted.end) << ", " << counted.default_rule_bytes
                   << " default rule bytes, where the tokens are " << token_names(tokens) << ", input "
                   << testing::PrintToString(input);
    }
    return testing::AssertionSuccess();
}
