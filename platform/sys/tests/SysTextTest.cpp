#include "platform/sys/SysText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iconv.h>

namespace {

// The C library's converter as an independent reference for the table.
uint32_t IconvRoman(unsigned char c)
{
    iconv_t cd = iconv_open("UTF-32LE", "MACINTOSH");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return 0;
    char in[1] = {char(c)};
    unsigned char out[4] = {};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = 1, ol = 4;
    size_t rc = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (rc == size_t(-1))
        return 0;
    return uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | uint32_t(out[3]) << 24;
}

}  // namespace

TEST(SysText, TableAgreesWithTheSystemConverter)
{
    if (IconvRoman('A') != 'A')
        GTEST_SKIP() << "no MACINTOSH converter in this C library";
    for (int c = 0x20; c < 0x100; ++c) {
        // The C library keeps older choices for these two: Greek capital delta
        // where Apple now maps the increment sign, and a private code for the logo.
        if (c == 0xC6 || c == 0xF0)
            continue;
        EXPECT_EQ(UnicodeFromRoman_SysText(static_cast<unsigned char>(c)), IconvRoman(static_cast<unsigned char>(c)))
            << "character " << c;
    }
    EXPECT_EQ(UnicodeFromRoman_SysText(0xC6), 0x2206u);
    EXPECT_EQ(UnicodeFromRoman_SysText(0xF0), 0xF8FFu);
}

TEST(SysText, EveryCharacterSurvivesTheRoundTrip)
{
    char all[256];
    for (int c = 1; c < 256; ++c)
        all[c - 1] = char(c);
    all[255] = 0;
    std::string utf8 = Utf8FromRoman_SysText(all, 255);
    char back[256];
    EXPECT_TRUE(RomanFromUtf8_SysText(utf8.c_str(), int32_t(utf8.size()), back, 255));
    EXPECT_EQ(std::memcmp(all, back, 256), 0);
}

TEST(SysText, KnownForms)
{
    struct Case {
        const char* roman;
        const char* utf8;
    };
    const Case cases[] = {
        {"plain/ascii.txt", "plain/ascii.txt"},
        {"\x80nderung", "\xC3\x84nderung"},          // Ä
        {"5 \xB5m", "5 \xC2\xB5m"},                  // µ
        {"\xDB 3", "\xE2\x82\xAC 3"},                // euro sign
        {"\xC9", "\xE2\x80\xA6"},                    // ellipsis
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8FromRoman_SysText(c.roman, 100), c.utf8);
        char back[64];
        EXPECT_TRUE(RomanFromUtf8_SysText(c.utf8, int32_t(std::strlen(c.utf8)), back, 63));
        EXPECT_STREQ(back, c.roman);
    }
}

TEST(SysText, StopsAtNulAndLength)
{
    EXPECT_EQ(Utf8FromRoman_SysText("ab\0cd", 5), "ab");
    EXPECT_EQ(Utf8FromRoman_SysText("abcd", 2), "ab");
}

// Characters Mac OS Roman lacks are well-formed UTF-8 all the same; only
// malformed bytes make a text that is not UTF-8 (an older text in Mac OS
// Roman, "\xBD" for Ohm, is one).
TEST(SysText, UnmappableAndMalformedBecomeQuestionMarks)
{
    struct Case {
        const char* utf8;
        const char* roman;
        bool wellFormed;
    };
    const Case cases[] = {
        {"a\xE4\xB8\xADz", "a?z", true},      // a CJK character Mac OS Roman lacks
        {"a\xFFz", "a?z", false},               // a byte that starts nothing
        {"a\xC3", "a?", false},                 // a sequence cut off by the end
        {"a\xC0\xAFz", "a?z", false},          // overlong '/' must not become a separator
        {"a\xED\xA0\x80z", "a?z", false},     // a surrogate
        {"\xF0\x9F\x98\x80", "?", true},     // outside the basic plane
        {"10 k\xBD", "10 k?", false},           // Ohm in Mac OS Roman
    };
    for (const Case& c : cases) {
        char out[16];
        EXPECT_FALSE(RomanFromUtf8_SysText(c.utf8, int32_t(std::strlen(c.utf8)), out, 15)) << c.utf8;
        EXPECT_STREQ(out, c.roman) << c.utf8;
        EXPECT_EQ(IsUtf8_SysText(c.utf8, int32_t(std::strlen(c.utf8))), c.wellFormed) << c.utf8;
    }
    EXPECT_TRUE(IsUtf8_SysText("10 k\xCE\xA9", 6));
}

TEST(SysText, NeverWritesPastTheCapacity)
{
    char out[6];
    std::memset(out, 'X', sizeof out);
    EXPECT_FALSE(RomanFromUtf8_SysText("abcdefgh", 8, out, 3));
    EXPECT_EQ(std::string(out, 4), "abcd");
    EXPECT_EQ(out[4], 'X');
    EXPECT_TRUE(RomanFromUtf8_SysText("abc", 3, out, 3));
    EXPECT_STREQ(out, "abc");
}
