#pragma once
#include <cstdint>

// The colour record of the drawing layer, 16 bits per channel. Kept apart from
// Gfx.h so that records which only store a colour (the configuration) need
// not see the drawing layer.
struct RGBColor {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};
