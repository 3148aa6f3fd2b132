// The fast path at every vector width this processor runs, over a whole input
// handed over at once, against the tokens and default-rule bytes another path
// (the rule-list interpreter, or the plain table walk) gives for it: its token
// form, and its counting form (counting_widths_agree).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

testing::AssertionResult fast_widths_agree(const std::string& input, const std::vector<int>& tokens,
                                           const std::string& default_rule_bytes);

// The counting form at every vector width (a file's scan, fed in pieces of
// piece_size bytes, 0 for all at once): the lines of each kind, the end code
// and the default rule's bytes that the tokens add up to. It keeps no order,
// so this is what can be held against a token stream.
testing::AssertionResult counting_widths_agree(const std::string& input, const std::vector<int>& tokens,
                                               const std::string& default_rule_bytes, std::size_t piece_size = 0);
