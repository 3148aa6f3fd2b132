#include "scan_memory.h"

#include <algorithm>

#include "line_tokens.h"
#include "scan_engine.h"

scan_outcome scan_memory(std::string_view input, scan_path path, std::size_t piece_size)
{
    scan_outcome outcome;
    scan_state scan;
    scan_batch found;
    const auto* next_piece = reinterpret_cast<const unsigned char*>(input.data());
    const auto* input_end = next_piece + input.size();
    if (piece_size == 0) piece_size = input.size() ? input.size() : 1;
    const unsigned char* position = next_piece;
    const unsigned char* end = next_piece;
    const auto take = [&outcome](int result) {
        if (result > 0)
            outcome.tokens.push_back(result);
        else if (result == SCAN_DEFAULT_RULE)
            outcome.default_rule_bytes.push_back('\n');
    };
    for (;;) {
        if (position == end) {
            if (next_piece == input_end) {
                const int token = scan_end_of_input(scan);
                outcome.tokens.push_back(token);
                if (is_end_token(token)) return outcome;
                continue;
            }
            position = next_piece;
            end = position + std::min<std::size_t>(piece_size, static_cast<std::size_t>(input_end - position));
            next_piece = end;
        }
        if (path == scan_path::plain) {
            take(scan_plain(scan, position, end));
        } else {
            scan_fast(scan, position, end, found);
            for (int i = 0; i < found.count; ++i) take(found.entries[i]);
        }
    }
}
