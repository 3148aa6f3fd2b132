// The one rule by which every setting of the environment reads its value: a
// word is taken in any case, a number as decimal digits alone within the
// range of its setting. Whatever a setting does not take, an empty value
// included, gets a line on standard error from its setting, and the default.
#pragma once

// The value of the environment variable, or nullptr when it is not set.
const char* setting_value(const char* name);

// Whether the value is the word (given in lower case), in any case.
bool setting_is(const char* value, const char* word);

// A decimal number of nothing but digits, at least one. False for anything
// else. One larger than most gives most + 1, whatever its size, so that a
// setting can take or refuse what lies beyond its range; most is less than
// the largest unsigned long long.
bool setting_number(const char* value, unsigned long long most, unsigned long long& number);
