// A second, independent scanner for tests: it interprets the rule list as it
// is written (patterns, start conditions, longest match, lowest rule number on
// ties, anchored rules, catch-all and default rule) over the whole input at
// once, with no automaton. Slow on purpose-built inputs, exact on all.
#pragma once

#include <string_view>

#include "scanner/scan_memory.h"

scan_outcome reference_scan(std::string_view input);
