#pragma once
#include <cstdint>
#include <string>

// Text inside the program is Mac OS Roman; the operating system speaks UTF-8.
// These conversions are the one place where the two meet: file names, and later
// the clipboard, window titles and glyphs, go through them at the boundary.

// The Unicode code point of a Mac OS Roman character (0..127 are ASCII).
uint32_t UnicodeFromRoman_SysText(unsigned char roman);

// The Mac OS Roman character of a code point, or -1 when Mac OS Roman has none.
int32_t RomanFromUnicode_SysText(uint32_t code);

// The UTF-8 form of at most `length` characters of a Mac OS Roman text; the text
// also ends at its first NUL.
std::string Utf8FromRoman_SysText(const char* roman, int32_t length);

// Whether the `length` bytes are well-formed UTF-8 (plain ASCII is).
bool IsUtf8_SysText(const char* text, int32_t length);

// Converts UTF-8 into a Mac OS Roman string of capacity high + 1, NUL-terminated
// when it does not fill the array. A character Mac OS Roman lacks and every
// malformed byte become '?'. Returns true only when every character converted
// exactly and the whole text fitted with its NUL.
bool RomanFromUtf8_SysText(const char* utf8, int32_t length, char* roman, int32_t high);
