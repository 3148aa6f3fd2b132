/*
 * Looks up environment variables and reads their values as ASCII words or digits, whatever the
 * locale.
 */
#include "setting_value.h"

#include <cstdlib>

const char* setting_value(const char* name) { return std::getenv(name); }

bool setting_is(const char* value, const char* word)
{
    for (; *value && *word; ++value, ++word) {
        const char c = *value >= 'A' && *value <= 'Z' ? static_cast<char>(*value - 'A' + 'a') : *value;
        if (c != *word) return false;
    }
    // Equal only when both end together, so neither a beginning of the word nor a longer value
    // passes.
    return *value == *word;
}

bool setting_number(const char* value, unsigned long long most, unsigned long long& number)
{
    if (*value == '\0') return false;
    unsigned long long parsed = 0;
    for (const char* c = value; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        const unsigned digit = static_cast<unsigned>(*c - '0');
        // With most 256, 25 followed by 7 gives 257, as 25 > (256 - 7) / 10 = 24; further digits
        // leave it there.
        if (parsed <= most) parsed = digit > most || parsed > (most - digit) / 10 ? most + 1 : parsed * 10 + digit;
    }
    number = parsed;
    return true;
}
