#pragma once
#include <cstdint>

#include "platform/gfx/Gfx.h"

// Colours of dialog items: the system colour picker for one colour, the
// dimmed (greyed) variant of a colour, and the sixteen-colour palette by
// which the configuration names its default colours.

// The colour picker at (x + 100, y + 3), a coordinate not positive taken as
// 80; OK gives the colour chosen, Cancel leaves the colour as it was.
void GetColor_ModColorPicker(RGBColor& color, int32_t x, int32_t y);
// Each component halfway to white.
void MakeDimmedRGB_ModColorPicker(const RGBColor& color, RGBColor& dimmed);
// The palette entry of index 1..15; any other index gives black.
void WIN32sIndexToColor_ModColorPicker(int32_t index, RGBColor& color);
