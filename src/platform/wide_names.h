// Names as Windows keeps them, in UTF-16 code units, and as the program keeps
// them, in WTF-8: UTF-8, except that a code unit that belongs to no surrogate
// pair is encoded on its own, as UTF-8 would encode a code point of its
// value. Every sequence of code units, valid UTF-16 or not, converts to WTF-8
// and back unchanged, so a name that is not valid UTF-16 can still be listed,
// entered and opened; a valid one comes out as plain UTF-8.
#pragma once

#include <string>
#include <string_view>

std::string wtf8_from_utf16(std::u16string_view units);

// The inverse of wtf8_from_utf16. Bytes that are not WTF-8 (which no name
// from the system gives) become U+FFFD each.
std::u16string utf16_from_wtf8(std::string_view bytes);

// Text for a console that takes UTF-16: as utf16_from_wtf8, and each LF as
// CR LF, the console's line end.
std::u16string console_text_from_wtf8(std::string_view bytes);
