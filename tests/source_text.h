// Source text of a given size with lines of every kind, and comments and
// literals that run over block ends, the same for the same seed.
#pragma once

#include <cstddef>
#include <string>

inline std::string source_text_of_size(std::size_t size, unsigned seed)
{
    static const char* const pieces[] = {
        "int x = 1;\n",
        "// a C++ comment\n",
        "/* a C\ncomment */\n",
        "\n",
        "{\n",
        "}\n",
        "  f(); /* c */ // d\n",
        "a\r\r\n",
        "\"a /* literal\"\n",
        "/* long comment ",
        "words words words words ",
        "*/\n",
        "// cr only\r",
    };
    std::string text;
    unsigned state = seed * 2654435761u + 7;
    while (text.size() < size) {
        state = state * 1103515245u + 12345u;
        text += pieces[(state >> 16) % (sizeof pieces / sizeof *pieces)];
    }
    text.resize(size);
    return text;
}
