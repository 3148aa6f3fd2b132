/*
 * Conversion runs through a single code point at a time: each decoder loop assembles one from its
 * input and passes it to the append helper for the other encoding. Surrogate values go through
 * both helpers like other values, which is what lets unpaired ones survive the round trip. The
 * console form decodes first and then works on the finished units.
 */
#include "wide_names.h"

namespace {

void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool is_lead_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_trail_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void append_utf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // The 20 bits left are split in two halves: 0x1F600 becomes 0xF600, giving 0xD83D and
        // 0xDE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

}  // namespace

std::string wtf8_from_utf16(std::u16string_view units)
{
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        // The bound is tested before the next unit is read, so a lead surrogate at the very end
        // counts as lone.
        if (is_lead_surrogate(unit) && i + 1 < units.size() && is_trail_surrogate(units[i + 1])) {
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            append_utf8(out, unit);  // a lone surrogate is encoded as it stands
        }
    }
    return out;
}

std::u16string utf16_from_wtf8(std::string_view bytes)
{
    std::u16string out;
    // Enough for any input, since no byte yields more than one unit.
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char first = static_cast<unsigned char>(bytes[i]);
        int length = 0;
        char32_t c = 0, least = 0;
        if (first < 0x80) {
            length = 1, c = first;
        } else if (first >= 0xC2 && first <= 0xDF) {
            length = 2, c = first & 0x1F, least = 0x80;
        } else if (first >= 0xE0 && first <= 0xEF) {
            length = 3, c = first & 0x0F, least = 0x800;
        } else if (first >= 0xF0 && first <= 0xF4) {
            length = 4, c = first & 0x07, least = 0x10000;
        }
        // Stray continuation bytes and impossible first bytes still have length 0 here; a sequence
        // cut off by the end fails before its missing bytes are read.
        bool valid = length > 0 && i + length <= bytes.size();
        for (int k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) valid = false;
            c = (c << 6) | (next & 0x3F);
        }
        // Rejects overlong forms, such as E0 80 80, which decodes to 0, below 0x800. Surrogates
        // must pass.
        if (valid && (c < least || c > 0x10FFFF)) valid = false;
        if (!valid) {
            out += u'\uFFFD';
            // Only one byte is skipped, so E2 82 41 gives two U+FFFD and then the letter A.
            ++i;
            continue;
        }
        append_utf16(out, c);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

std::u16string console_text_from_wtf8(std::string_view bytes)
{
    const std::u16string units = utf16_from_wtf8(bytes);
    std::u16string text;
    text.reserve(units.size() + units.size() / 16 + 1);
    for (const char16_t unit : units) {
        if (unit == u'\n') text += u'\r';
        text += unit;
    }
    return text;
}
