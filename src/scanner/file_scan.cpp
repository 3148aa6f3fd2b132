#include "file_scan.h"

#include <cstdint>

#include "line_tokens.h"

file_scan make_file_scan()
{
    file_scan scan;
    scan.fast = fast_scanner_for(best_scan_width());
    return scan;
}

namespace {

// A batch's entries (the default rule's bytes, -1, and line tokens, 0 to 9)
// added up in two registers, ten bits to each of the eleven: a batch holds
// fewer than 1024. Added one by one to the counters in memory, entries of
// one kind in a row waited each for the store of the one before.
constexpr int entry_field_bits = 10;
static_assert(scan_batch::capacity < (1 << entry_field_bits));
constexpr int entry_fields_low = 6;  // entries -1 to 4 in the first register, 5 to 9 in the second

struct entry_increments {
    std::uint64_t low[11], high[11];
};

constexpr entry_increments make_entry_increments()
{
    entry_increments inc{};
    for (int field = 0; field < 11; ++field) {
        if (field < entry_fields_low)
            inc.low[field] = std::uint64_t{1} << (entry_field_bits * field);
        else
            inc.high[field] = std::uint64_t{1} << (entry_field_bits * (field - entry_fields_low));
    }
    return inc;
}

constexpr entry_increments increments = make_entry_increments();

}  // namespace

void feed(file_scan& scan, const unsigned char* begin, const unsigned char* end)
{
    scan.bytes_read += end - begin;
    scan_batch found;
    while (begin < end) {
        scan.fast(scan.scan, begin, end, found);
        if (scan.entries.take) scan.entries.take(scan.entries.context, found.entries, found.count);
        // What was found is line tokens (1 to 9) and the default rule's bytes.
        std::uint64_t low = 0, high = 0;
        for (int i = 0; i < found.count; ++i) {
            const unsigned field = static_cast<unsigned>(found.entries[i] + 1);
            if (field >= 11) continue;
            low += increments.low[field];
            high += increments.high[field];
        }
        constexpr std::uint64_t field_mask = (std::uint64_t{1} << entry_field_bits) - 1;
        scan.default_rule_bytes += static_cast<long long>(low & field_mask);
        for (int kind = 0; kind < 10; ++kind) {
            const int field = kind + 1;
            const std::uint64_t sum = field < entry_fields_low
                                          ? low >> (entry_field_bits * field)
                                          : high >> (entry_field_bits * (field - entry_fields_low));
            scan.lines.of_kind[kind] += static_cast<std::int64_t>(sum & field_mask);
        }
        // And the lines that the counting form counted, by token (a line token is its kind).
        for (int token = 1; token < 10; ++token) scan.lines.of_kind[token] += found.counted[token];
    }
}

int finish(file_scan& scan)
{
    // A C++ comment that only CRs ended gives its line first, then the end code.
    for (;;) {
        const int token = scan_end_of_input(scan.scan);
        const unsigned kind = static_cast<unsigned>(line_kind(token));
        if (kind < 10) ++scan.lines.of_kind[kind];
        if (scan.entries.take) scan.entries.take(scan.entries.context, &token, 1);
        if (is_end_token(token)) return token;
    }
}

bool read_ends_file(const file_scan& scan, std::size_t count)
{
    return count == 0 || (scan.size >= 0 && scan.bytes_read >= scan.size);
}

std::size_t bytes_to_read(const file_scan& scan, std::size_t block)
{
    if (scan.size < 0 || (scan.size == 0 && scan.bytes_read == 0)) return block;
    const long long left = scan.size - scan.bytes_read;
    if (left <= 0) return 0;
    return static_cast<unsigned long long>(left) < block ? static_cast<std::size_t>(left) : block;
}
