#include "fast_widths.h"

#include "scanner/scan_memory.h"
#include "scanner/scan_width.h"
#include "token_names.h"

testing::AssertionResult fast_widths_agree(const std::string& input, const reference_outcome& reference)
{
    for (scan_width width : scan_widths_here()) {
        const scan_outcome fast = scan_memory(input, scan_path::fast, 0, width);
        if (fast.tokens != reference.tokens)
            return testing::AssertionFailure()
                   << scan_width_name(width) << ": " << token_names(fast.tokens) << " where the rule list gives "
                   << token_names(reference.tokens) << ", input " << testing::PrintToString(input);
        if (fast.default_rule_bytes != reference.default_rule_bytes)
            return testing::AssertionFailure()
                   << scan_width_name(width) << ": default rule bytes differ, input " << testing::PrintToString(input);
    }
    return testing::AssertionSuccess();
}
