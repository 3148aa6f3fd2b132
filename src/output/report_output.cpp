#include "report_output.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "progress_line.h"

namespace {

// Where the calling thread's output goes in place of standard output, if anywhere.
thread_local std::string* captured = nullptr;

void append_captured(const char* bytes, std::size_t size) { captured->append(bytes, size); }

bool output_is_terminal()
{
    // Asked once and kept, as this runs for every name shown.
    static const bool terminal = platform_is_terminal(1);
    return terminal;
}

bool error_is_terminal()
{
    static const bool terminal = platform_is_terminal(2);
    return terminal;
}

// What standard output holds before it is written, when it is no console: a
// file, a pipe or a socket gets it in writes of 64 KiB, a terminal at each
// line end, as the C library writes them.
constexpr std::size_t held_size = 64 * 1024;
char held[held_size];
std::size_t held_length = 0;

// Writes bytes standard output was to hold; false, with error set, when it takes no more.
bool write_now(const char* bytes, std::size_t size, int& error) { return platform_write_stream(1, bytes, size, error); }

// Writes what standard output holds. False, with error set, when that fails:
// what it held is gone, and nothing more is to follow it.
bool write_held(int& error)
{
    const std::size_t length = held_length;
    held_length = 0;
    return length == 0 || write_now(held, length, error);
}

void write_held_or_end()
{
    int error = 0;
    if (!write_held(error)) end_at_output_failure(error);
}

// Bytes for standard output, after what it holds; a failed write ends the run.
void hold(const char* bytes, std::size_t size)
{
    if (size > held_size - held_length) {
        write_held_or_end();
        if (size >= held_size) {
            int error = 0;
            if (!write_now(bytes, size, error)) end_at_output_failure(error);
            return;
        }
    }
    std::memcpy(held + held_length, bytes, size);
    held_length += size;
    if (!output_is_terminal() || !std::memchr(bytes, '\n', size)) return;
    // A terminal: up to the last line end now, the rest with the next.
    std::size_t line_end = held_length;
    while (held[line_end - 1] != '\n') --line_end;
    const std::size_t rest = held_length - line_end;
    held_length = line_end;
    write_held_or_end();
    std::memmove(held, held + line_end, rest);
    held_length = rest;
}

void write_console(const char* bytes, std::size_t size)
{
    int error = 0;
    if (!platform_write_console(bytes, size, error)) end_at_output_failure(error);
}

// The formatted text, handed to deliver.
void print_formatted(const char* format, std::va_list arguments, void (*deliver)(const char*, std::size_t))
{
    char small[512];
    std::va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(small, sizeof small, format, arguments);
    if (length < 0) {
        va_end(again);
        end_at_output_failure(EILSEQ);
    }
    if (static_cast<std::size_t>(length) < sizeof small) {
        va_end(again);
        deliver(small, static_cast<std::size_t>(length));
        return;
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    deliver(text.data(), static_cast<std::size_t>(length));
}

}  // namespace

void print_out(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    if (captured) {
        print_formatted(format, arguments, append_captured);
    } else {
        progress_before_output();
        print_formatted(format, arguments, platform_output_is_console() ? write_console : hold);
    }
    va_end(arguments);
}

void capture_output(std::string* into) { captured = into; }

void put_out_byte(char byte)
{
    if (captured) {
        captured->push_back(byte);
        return;
    }
    progress_before_output();
    if (platform_output_is_console()) {
        write_console(&byte, 1);
        return;
    }
    hold(&byte, 1);
}

void put_default_rule_bytes(long long count)
{
    for (long long i = 0; i < count; ++i) put_out_byte('\n');
}

namespace {

bool control_byte(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// U+0080 to U+009F in UTF-8: C2 80 to C2 9F.
bool c1_control_at(const std::string& name, std::size_t at)
{
    // The length is tested before the second byte is read, so a C2 at the very end is no control
    // character.
    return static_cast<unsigned char>(name[at]) == 0xC2 && at + 1 < name.size() &&
           static_cast<unsigned char>(name[at + 1]) >= 0x80 && static_cast<unsigned char>(name[at + 1]) <= 0x9F;
}

// The name with each control character as '?'.
const std::string& without_controls(const std::string& name, std::string& scratch)
{
    std::size_t at = 0;
    while (at < name.size() && !control_byte(static_cast<unsigned char>(name[at])) && !c1_control_at(name, at)) ++at;
    if (at == name.size()) return name;
    scratch.assign(name, 0, at);
    for (; at < name.size(); ++at) {
        if (c1_control_at(name, at)) {
            scratch.push_back('?');
            ++at;
        } else {
            scratch.push_back(control_byte(static_cast<unsigned char>(name[at])) ? '?' : name[at]);
        }
    }
    return scratch;
}

}  // namespace

const std::string& shown_name(const std::string& name, std::string& scratch)
{
    return output_is_terminal() ? without_controls(name, scratch) : name;
}

const std::string& shown_error_name(const std::string& name, std::string& scratch)
{
    return error_is_terminal() ? without_controls(name, scratch) : name;
}

void print_error(const char* format, ...)
{
    erase_progress();
    std::va_list arguments;
    va_start(arguments, format);
    print_formatted(format, arguments, [](const char* text, std::size_t size) {
        int error = 0;
        platform_write_stream(2, text, size, error);  // nowhere left to say that it failed
    });
    va_end(arguments);
}

void put_out_text(const char* text, std::size_t size)
{
    if (captured) {
        captured->append(text, size);
        return;
    }
    progress_before_output();
    if (platform_output_is_console()) {
        write_console(text, size);
        return;
    }
    hold(text, size);
}

bool flush_out(int& error)
{
    if (write_held(error)) return true;
    error = platform_output_error(error);
    return false;
}

void report_output_failure(int error)
{
    if (error != 0)
        print_error("tallyx: cannot write standard output: %s\n", std::strerror(error));
    else  // the C library kept no reason
        print_error("tallyx: cannot write standard output\n");
}

namespace {

// Null until set_last_words is called; end_with_message then goes straight to the flush.
void (*last_words)(const char* message, void* context) = nullptr;
void* last_words_context = nullptr;

}  // namespace

void set_last_words(void (*write)(const char* message, void* context), void* context)
{
    last_words = write;
    last_words_context = context;
}

void end_with_message(const char* message)
{
    if (auto* const write = last_words) {
        last_words = nullptr;  // once: a failed write of them ends the run below
        write(message, last_words_context);
    }
    int error = 0;
    if (!flush_out(error)) end_at_output_failure(error);
    print_error("%s\n", message);
    std::fflush(stderr);
    platform_restore_output();
    std::_Exit(2);  // counting threads may still be at work on files that come later
}

void end_at_output_failure(int error)
{
    report_output_failure(platform_output_error(error));
    std::fflush(stderr);
    platform_restore_output();
    std::_Exit(2);  // whatever standard output still holds would come after the hole
}
