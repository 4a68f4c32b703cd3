#pragma once
#include <cstdint>

// The fonts of the drawing layer: the classic font numbers and names the
// program stores in its windows and settings, what a font menu lists, and the
// DejaVu family that really draws each of them (through fontconfig).

// Classic font numbers.
constexpr int16_t SystemFont_GfxFonts = 0;  // Chicago
constexpr int16_t ApplFont_GfxFonts = 1;    // the application font, Geneva
constexpr int16_t Geneva_GfxFonts = 3;
constexpr int16_t Monaco_GfxFonts = 4;
constexpr int16_t Paladino_GfxFonts = 16;
constexpr int16_t Times_GfxFonts = 20;
constexpr int16_t Helvetica_GfxFonts = 21;
constexpr int16_t Courier_GfxFonts = 22;

// The number of a font named `name` (any letter case), 0 when there is no such
// font (as the system font's number, the way the Font Manager answers).
int16_t GetFNum_GfxFonts(const char* name);

// The name of font `number` into a string of capacity high + 1; the
// application font answers with its real name ("Geneva"); an unknown number
// gives the empty string.
void GetFontName_GfxFonts(int16_t number, char* name, int32_t high);

// The fonts a font menu lists, in alphabetical order: index 1..CountFonts.
int16_t CountFonts_GfxFonts();
// The name and number of the font at `index`; false (and an empty name) for an
// index outside 1..CountFonts.
bool GetIndFont_GfxFonts(int16_t index, char* name, int32_t high, int16_t& number);

// The fontconfig family that draws font `number`; a number we do not know is
// drawn in the application font's family, as the Font Manager substitutes.
const char* Family_GfxFonts(int16_t number);
