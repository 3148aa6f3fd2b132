// The fast path at every vector width this processor runs, over a whole input
// handed over at once, against the tokens and default-rule bytes another path
// (the rule-list interpreter, or the plain table walk) gives for it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

testing::AssertionResult fast_widths_agree(const std::string& input, const std::vector<int>& tokens,
                                           const std::string& default_rule_bytes);
