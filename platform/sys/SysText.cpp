/*
 * Converts between the program's Mac OS Roman text and Unicode. Bytes below 0x80 map to
 * themselves, and the table maps the other 128. UTF-8 is written by AppendUtf8 and read by
 * DecodeUtf8, which rejects malformed sequences. Roman to Unicode is a table lookup; the reverse
 * is a linear search that fails for characters with no Roman byte. The text conversions stop at
 * the given length or at the first NUL.
 */
#include "platform/sys/SysText.h"

namespace {

// Code points of the Mac OS Roman characters 128..255 (the euro sign at 0xDB
// and the Apple logo, a private-use character, at 0xF0).
constexpr uint16_t kHighHalf[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // A0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // A8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // B0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,  // B8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // C0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // C8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // D0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,  // D8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // E0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // E8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // F0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // F8
};

// Writes at most three bytes, so it covers only code points below 0x10000. For example, 0xE9
// becomes C3 A9, and 0x2013 becomes E2 80 93.
void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out.push_back(char(code));
    } else if (code < 0x800) {
        out.push_back(char(0xC0 | (code >> 6)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else {
        // Every code point of the table lies in the basic multilingual plane.
        out.push_back(char(0xE0 | (code >> 12)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at s[i..length); returns its length in bytes (at
// least 1) and sets code, or 0x110000 for a malformed sequence (overlong forms,
// surrogates and truncated sequences included).
int32_t DecodeUtf8(const unsigned char* s, int32_t i, int32_t length, uint32_t& code)
{
    const unsigned char b = s[i];
    int32_t n;
    uint32_t c;
    uint32_t least;
    // The lead byte fixes the length, its payload bits, and the smallest value that length may
    // encode.
    if (b < 0x80) {
        code = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        n = 2; c = b & 0x1F; least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3; c = b & 0x0F; least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4; c = b & 0x07; least = 0x10000;
    } else {
        // A stray continuation byte (0x80..0xBF) or a byte of 0xF8 or above consumes one byte.
        code = 0x110000;
        return 1;
    }
    for (int32_t k = 1; k < n; ++k) {
        if (i + k >= length || (s[i + k] & 0xC0) != 0x80) {
            code = 0x110000;
            // Returning k leaves the offending byte to be read again as a new lead byte.
            return k;
        }
        c = (c << 6) | (s[i + k] & 0x3F);
    }
    // Rejects overlong forms, since C0 80 gives 0, which is below 0x80. It also rejects values
    // past 0x10FFFF and the surrogates D800..DFFF.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0x110000;
    code = c;
    return n;
}

}  // namespace

uint32_t UnicodeFromRoman_SysText(unsigned char roman)
{
    return roman < 0x80 ? roman : kHighHalf[roman - 0x80];
}

int32_t RomanFromUnicode_SysText(uint32_t code)
{
    if (code < 0x80)
        return int32_t(code);
    // With duplicate entries, the first one wins.
    for (int32_t k = 0; k < 128; ++k) {
        if (kHighHalf[k] == code)
            return 0x80 + k;
    }
    return -1;
}

std::string Utf8FromRoman_SysText(const char* roman, int32_t length)
{
    std::string out;
    if (roman == nullptr)
        return out;
    // A length of zero or less gives an empty string.
    for (int32_t i = 0; i < length && roman[i] != 0; ++i)
        AppendUtf8(out, UnicodeFromRoman_SysText(static_cast<unsigned char>(roman[i])));
    return out;
}

bool IsUtf8_SysText(const char* text, int32_t length)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    // A null text, like an empty one, counts as valid.
    for (int32_t i = 0; text != nullptr && i < length;) {
        uint32_t code = 0;
        i += DecodeUtf8(s, i, length, code);
        if (code > 0x10FFFF)
            return false;
    }
    return true;
}

bool RomanFromUtf8_SysText(const char* utf8, int32_t length, char* roman, int32_t high)
{
    if (roman == nullptr || high < 0)
        return false;
    bool exact = true;
    int32_t j = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    int32_t i = 0;
    while (utf8 != nullptr && i < length && s[i] != 0) {
        uint32_t code = 0;
        i += DecodeUtf8(s, i, length, code);
        int32_t ch = RomanFromUnicode_SysText(code);
        // Unmappable and malformed input both become '?' and make the result inexact.
        if (ch < 0) {
            ch = '?';
            exact = false;
        }
        // roman holds high + 1 characters; the loop stops before writing past them.
        if (j > high) {
            exact = false;
            break;
        }
        roman[j++] = char(ch);
    }
    // When the text fills all high + 1 places, no NUL fits, and the result is false.
    if (j <= high)
        roman[j] = 0;
    else
        exact = false;
    return exact;
}
