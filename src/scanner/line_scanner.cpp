#include "line_scanner.h"

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "scan_engine.h"

namespace {

// Large blocks keep the read calls few; no match ever needs more than one
// block held, since the automaton carries every open match in its state.
constexpr std::size_t input_block_size = 128 * 1024;

struct scanner_engine {
    unsigned char* buffer = nullptr;
    const unsigned char* position = nullptr;
    const unsigned char* end = nullptr;
    platform_file input;
    scan_state scan;
    scan_batch found;  // what the last scan found, handed out one by one
    int next_found = 0;
};

scanner_engine engine;

// Reads the next block; false at the end of the input.
bool refill()
{
    for (;;) {
        int error = 0;
        const long count = platform_read_file(engine.input, engine.buffer, input_block_size, error);
        if (count > 0) {
            engine.position = engine.buffer;
            engine.end = engine.buffer + count;
            return true;
        }
        if (count == 0) return false;
        if (error != platform_interrupted_error()) scanner_fatal("input in flex scanner failed");
    }
}

}  // namespace

void scanner_fatal(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    std::exit(2);
}

line_scanner::line_scanner(platform_file input)
{
    if (!engine.buffer) {
        engine.buffer = static_cast<unsigned char*>(std::malloc(input_block_size));
        if (!engine.buffer) scanner_fatal("out of dynamic memory in yy_create_buffer()");
    }
    engine.position = engine.end = engine.buffer;
    engine.input = input;
    engine.found.count = engine.next_found = 0;
    scan_restart(engine.scan);
}

int line_scanner::next_token()
{
    for (;;) {
        while (engine.next_found < engine.found.count) {
            const int entry = engine.found.entries[engine.next_found++];
            if (entry > 0) return entry;
            std::putchar('\n');  // the default rule's byte, which is always an LF
        }
        if (engine.position == engine.end && !refill()) {
            engine.position = engine.end = engine.buffer;
            return scan_end_of_input(engine.scan);
        }
        engine.next_found = 0;
        scan_fast(engine.scan, engine.position, engine.end, engine.found);
    }
}
