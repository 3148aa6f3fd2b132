// The fast path at every vector width this processor runs, over a whole input
// handed over at once, against the rule-list interpreter's outcome of it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "reference_scanner.h"

testing::AssertionResult fast_widths_agree(const std::string& input, const reference_outcome& reference);
