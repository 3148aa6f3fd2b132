// Every byte of the input falls into exactly one of ten classes; the automaton's
// transitions are written over these classes, never over raw bytes.
#pragma once

#include <array>
#include <cstdint>

enum byte_class : std::uint8_t {
    CLASS_LF,            // 0x0A
    CLASS_CR,            // 0x0D
    CLASS_WHITE_SPACE,   // 0x09, 0x0B, 0x0C, 0x0E to 0x20
    CLASS_DOUBLE_QUOTE,  // 0x22
    CLASS_SINGLE_QUOTE,  // 0x27
    CLASS_ASTERISK,      // 0x2A
    CLASS_SLASH,         // 0x2F
    CLASS_BACKSLASH,     // 0x5C
    CLASS_BRACE,         // 0x7B, 0x7D
    CLASS_OTHER,         // every other byte, NUL included
    byte_class_count
};

constexpr std::array<std::uint8_t, 256> make_byte_class_table()
{
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table) entry = CLASS_OTHER;
    table[0x09] = CLASS_WHITE_SPACE;
    table[0x0B] = CLASS_WHITE_SPACE;
    table[0x0C] = CLASS_WHITE_SPACE;
    for (int byte = 0x0E; byte <= 0x20; ++byte) table[byte] = CLASS_WHITE_SPACE;
    table[0x0A] = CLASS_LF;
    table[0x0D] = CLASS_CR;
    table['"'] = CLASS_DOUBLE_QUOTE;
    table['\''] = CLASS_SINGLE_QUOTE;
    table['*'] = CLASS_ASTERISK;
    table['/'] = CLASS_SLASH;
    table['\\'] = CLASS_BACKSLASH;
    table['{'] = CLASS_BRACE;
    table['}'] = CLASS_BRACE;
    return table;
}

inline constexpr std::array<std::uint8_t, 256> byte_classes = make_byte_class_table();
