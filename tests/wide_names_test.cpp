// Names between UTF-16 and WTF-8: valid names come out as plain UTF-8, and any
// sequence of code units, lone surrogates included, converts back unchanged.
#include "platform/wide_names.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct conversion {
    const char* name;
    std::u16string units;
    std::string bytes;
};

TEST(wide_names, code_units_to_wtf8_and_back)
{
    const conversion cases[] = {
        {"ASCII", u"plain.c", "plain.c"},
        {"two-byte form", u"\u00fc.c", "\xc3\xbc.c"},
        {"three-byte form", u"\u65e5\u672c.c", "\xe6\x97\xa5\xe6\x9c\xac.c"},
        {"surrogate pair is one four-byte form", u"\U0001F600", "\xf0\x9f\x98\x80"},
        {"lone lead surrogate", std::u16string{0xD800, u'x'}, "\xed\xa0\x80x"},
        {"lone trail surrogate", std::u16string{u'x', 0xDC00}, "x\xed\xb0\x80"},
        {"trail before lead is no pair", std::u16string{0xDC00, 0xD800}, "\xed\xb0\x80\xed\xa0\x80"},
        {"lead surrogate at the end", std::u16string{u'a', 0xDBFF}, "a\xed\xaf\xbf"},
        {"highest code points of each length", u"\u007f\u07ff\uffff\U0010FFFF",
         "\x7f\xdf\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf"},
    };
    for (const conversion& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wtf8_from_utf16(c.units), c.bytes);
        EXPECT_EQ(utf16_from_wtf8(c.bytes), c.units);
    }
}

TEST(wide_names, any_code_units_come_back_unchanged)
{
    std::mt19937 random(11);
    for (int round = 0; round < 20000; ++round) {
        std::u16string units(random() % 8, u'a');
        // Mostly surrogates and the edges of the encoding lengths.
        const char16_t pool[] = {u'a',   0x7F,   0x80,   0x7FF,  0x800,  0xD7FF,
                                 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFF};
        for (char16_t& unit : units) unit = pool[random() % (sizeof pool / sizeof pool[0])];
        ASSERT_EQ(utf16_from_wtf8(wtf8_from_utf16(units)), units);
    }
}

TEST(wide_names, bytes_that_are_not_wtf8_become_replacement_characters)
{
    const std::pair<std::string, std::u16string> cases[] = {
        {"\xff", u"\ufffd"},
        {"a\x80z", u"a\ufffdz"},
        {"\xc3", u"\ufffd"},            // cut short
        {"\xc0\xaf", u"\ufffd\ufffd"},  // overlong
        {"\xe0\x80\xaf", u"\ufffd\ufffd\ufffd"},
        {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // beyond U+10FFFF
    };
    for (const auto& [bytes, units] : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        EXPECT_EQ(utf16_from_wtf8(bytes), units);
    }
}

// What a console gets: UTF-16, a non-BMP character as its surrogate pair,
// bytes that are not UTF-8 as U+FFFD each, and every LF as CR LF.
TEST(wide_names, console_text)
{
    const std::pair<std::string, std::u16string> cases[] = {
        {"a.c\n", u"a.c\r\n"},
        {"\xce\xa9mega\\\n\n", u"\u03a9mega\\\r\n\r\n"},
        {"\xf0\x9f\x98\x80.c", std::u16string{0xD83D, 0xDE00, u'.', u'c'}},
        {"x\xff\xc3\n", u"x\ufffd\ufffd\r\n"},
        {"\r\n", u"\r\r\n"},  // a CR of the text stays what it is
    };
    for (const auto& [bytes, units] : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        EXPECT_EQ(console_text_from_wtf8(bytes), units);
    }
}

}  // namespace
