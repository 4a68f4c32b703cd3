/*
 * Offers three colour helpers for dialog items. The first asks the user for one colour through the
 * platform's picker and keeps the old colour if the picker is cancelled. The second moves each
 * component halfway to full intensity. The third maps a small index onto a fixed palette.
 */
#include "appenv/ModColorPicker.h"

#include <algorithm>

#include "platform/ui/UiResponder.h"

namespace {

constexpr int32_t DefaultPosition = 80;

constexpr RGBColor Palette[16] = {
    {0, 0, 0},
    {32768, 0, 0},         {0, 32768, 0},         {32768, 32768, 0},
    {0, 0, 32768},         {32768, 0, 32768},     {0, 32768, 32768},
    {32768, 32768, 32768}, {49152, 49152, 49152}, {65535, 0, 0},
    {0, 65535, 0},         {65535, 65535, 0},     {0, 0, 65535},
    {65535, 0, 65535},     {0, 65535, 65535},     {65535, 65535, 65535},
};

// Adds 65535 and halves the sum, so 0 gives 32767 and 65535 stays 65535; the 32-bit sum cannot
// overflow.
uint16_t Dim(uint16_t c) { return uint16_t(std::min<uint32_t>((uint32_t(c) + 65535u) / 2u, 65535u)); }

// Clamps to the int16_t range, so 40000 gives 32767.
int16_t Coordinate(int32_t c) { return int16_t(std::clamp<int32_t>(c, -32768, 32767)); }

}  // namespace

void GetColor_ModColorPicker(RGBColor& color, int32_t x, int32_t y) {
  // With both coordinates 0, the picker opens at 180, 83.
  if (x <= 0) x = DefaultPosition;
  if (y <= 0) y = DefaultPosition;
  // Kept so that a cancelled picker leaves the caller's colour unchanged, whatever the call wrote
  // into it.
  const RGBColor before = color;
  if (!AskColor_UiResponder("Color Picker", Coordinate(x + 100), Coordinate(y + 3), color)) {
    color = before;
  }
}

void MakeDimmedRGB_ModColorPicker(const RGBColor& color, RGBColor& dimmed) {
  dimmed = RGBColor{Dim(color.red), Dim(color.green), Dim(color.blue)};
}

void WIN32sIndexToColor_ModColorPicker(int32_t index, RGBColor& color) {
  // Index 0 and every index outside 1..15 take entry 0.
  color = index >= 1 && index <= 15 ? Palette[index] : Palette[0];
}
