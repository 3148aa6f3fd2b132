#include "scan_memory.h"

#include <algorithm>

#include "line_tokens.h"

namespace {

block_status next_memory_block(void* context, const unsigned char*& begin, const unsigned char*& end)
{
    memory_blocks& blocks = *static_cast<memory_blocks*>(context);
    if (blocks.next == blocks.end) return block_status::end;
    const std::size_t left = static_cast<std::size_t>(blocks.end - blocks.next);
    begin = blocks.next;
    end = begin + (blocks.piece_size ? std::min(blocks.piece_size, left) : left);
    blocks.next = end;
    return block_status::block;
}

}  // namespace

memory_blocks make_memory_blocks(std::string_view input, std::size_t piece_size)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(input.data());
    return {begin, begin + input.size(), piece_size};
}

block_source memory_source(memory_blocks& blocks) { return {next_memory_block, &blocks}; }

scan_outcome scan_memory(std::string_view input, scan_path path, std::size_t piece_size, scan_width width)
{
    memory_blocks blocks = make_memory_blocks(input, piece_size);
    scan_driver driver = make_scan_driver(memory_source(blocks), path, width);
    scan_outcome outcome;
    for (;;) {
        const int entry = next_scan_entry(driver);
        if (entry == SCAN_DEFAULT_RULE) {
            outcome.default_rule_bytes.push_back('\n');
            continue;
        }
        outcome.tokens.push_back(entry);
        if (is_end_token(entry)) return outcome;
    }
}

counted_lines count_memory(std::string_view input, std::size_t piece_size, scan_width width)
{
    memory_blocks blocks = make_memory_blocks(input, piece_size);
    file_scan scan = make_file_scan();
    scan.fast = fast_scanner_for(width);
    const unsigned char* begin = nullptr;
    const unsigned char* end = nullptr;
    while (next_memory_block(&blocks, begin, end) == block_status::block) feed(scan, begin, end);
    counted_lines counted;
    counted.end = finish(scan);
    counted.lines = scan.lines;
    counted.default_rule_bytes = scan.default_rule_bytes;
    return counted;
}
