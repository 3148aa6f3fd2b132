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

void write_console(const char* bytes, std::size_t size)
{
    int error = 0;
    if (!platform_write_console(bytes, size, error)) end_at_output_failure(error);
}

// The formatted text, for a console.
void print_to_console(const char* format, std::va_list arguments)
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
        write_console(small, static_cast<std::size_t>(length));
        return;
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    write_console(text.data(), static_cast<std::size_t>(length));
}

}  // namespace

void print_out(const char* format, ...)
{
    progress_before_output();
    std::va_list arguments;
    va_start(arguments, format);
    if (platform_output_is_console()) {
        print_to_console(format, arguments);
        va_end(arguments);
        return;
    }
    errno = 0;
    const int written = std::vfprintf(stdout, format, arguments);
    const int error = errno;
    va_end(arguments);
    if (written < 0 || std::ferror(stdout)) end_at_output_failure(error);
}

void put_out_byte(char byte)
{
    progress_before_output();
    if (platform_output_is_console()) {
        write_console(&byte, 1);
        return;
    }
    errno = 0;
    if (std::putchar(static_cast<unsigned char>(byte)) == EOF || std::ferror(stdout)) end_at_output_failure(errno);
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
    return static_cast<unsigned char>(name[at]) == 0xC2 && at + 1 < name.size() &&
           static_cast<unsigned char>(name[at + 1]) >= 0x80 && static_cast<unsigned char>(name[at + 1]) <= 0x9F;
}

bool output_is_terminal()
{
    static const bool terminal = platform_is_terminal(1);
    return terminal;
}

bool error_is_terminal()
{
    static const bool terminal = platform_is_terminal(2);
    return terminal;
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
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
}

void put_out_text(const char* text, std::size_t size)
{
    progress_before_output();
    if (platform_output_is_console()) {
        write_console(text, size);
        return;
    }
    errno = 0;
    if (std::fwrite(text, 1, size, stdout) != size || std::ferror(stdout)) end_at_output_failure(errno);
}

bool flush_out(int& error)
{
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    error = platform_output_error(errno);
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
    std::_Exit(2);  // no flush: whatever standard output still holds would come after the hole
}
