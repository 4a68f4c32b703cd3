#pragma once
#include <cstdint>

#include "appenv/Graphics.h"
#include "runtime/Strings.h"

// Small coordinate helpers of the scale bars and labels: points at a fraction
// of a window's world, and where a text starts when anchored at a point.

// X1 + (X2 - X1) * fraction of the window's world (0 for nullptr).
double XValue_GraphicsUt(GraphicsWindow* w, double fraction);
double YValue_GraphicsUt(GraphicsWindow* w, double fraction);
// The baseline start of a text anchored at (x, y): anchors 0..8 are top,
// middle and baseline, each left, centre and right; any other anchor gives
// tx = width and ty = height of the text.
void GetTextPos_GraphicsUt(GraphicsWindow* w, double x, double y, ConstStringRef text, int32_t anchor, double& tx,
                           double& ty);
