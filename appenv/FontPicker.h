#pragma once
#include <cstdint>

// The font picker: a modal choice of a font from the font menu's fonts and a
// size from 1 to 48, with a sample line in the choice and a mark for fonts of
// fixed-width characters. The fonts window and the dialog configuration
// window ask it for the font of a dialog item.

// The sizes the picker offers, in points.
constexpr int16_t MinSize_FontPicker = 1;
constexpr int16_t MaxSize_FontPicker = 48;

// Done gives the font number and size chosen; Cancel (or Escape) leaves them.
// x, y: the window's top left corner, 80 for a coordinate not positive;
// windowKind TRUE asks for the framework's window kind 1, else 3.
void GetFont_FontPicker(int16_t& font, int16_t& size, bool windowKind, int32_t x, int32_t y);
