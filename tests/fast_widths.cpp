/*
 * Scans one input through the fast path at each available vector width and stops at the first
 * whose result differs from the caller's reference, naming that width and the input.
 */
#include "fast_widths.h"

#include "scanner/scan_memory.h"
#include "scanner/scan_width.h"
#include "token_names.h"

testing::AssertionResult fast_widths_agree(const std::string& input, const std::vector<int>& tokens,
                                           const std::string& default_rule_bytes)
{
    for (scan_width width : scan_widths_here()) {
        const scan_outcome fast = scan_memory(input, scan_path::fast, 0, width);
        // Tokens are compared first, so a width that differs in both respects is reported by its
        // tokens.
        if (fast.tokens != tokens)
            return testing::AssertionFailure()
                   << scan_width_name(width) << ": " << token_names(fast.tokens) << " where the other path gives "
                   << token_names(tokens) << ", input " << testing::PrintToString(input);
        if (fast.default_rule_bytes != default_rule_bytes)
            return testing::AssertionFailure()
                   << scan_width_name(width) << ": default rule bytes differ, input " << testing::PrintToString(input);
    }
    return testing::AssertionSuccess();
}
