// The transition table by byte rather than by class: one lookup for each
// byte that the fast path steps on.
#pragma once

#include <array>

#include "automaton.h"
#include "byte_classes.h"

using byte_step_table = std::array<std::array<automaton_step, 256>, automaton_state_count>;

inline constexpr byte_step_table byte_steps = [] {
    byte_step_table table{};
    for (int state = 0; state < automaton_state_count; ++state)
        for (int byte = 0; byte < 256; ++byte) table[state][byte] = transitions[state][byte_classes[byte]];
    return table;
}();
