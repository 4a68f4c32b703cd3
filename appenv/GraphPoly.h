#pragma once
#include <cstdint>

#include "appenv/Graphics.h"

// Long sample series drawn fast and kept: a trace is reduced once to one
// segment per pixel column (or to points when it has few samples), stored in
// one of the 40 polyline slots of a graphics window and replayed from there
// without the data. Also free (x, y) polylines and marker lists.

// Picture comments around each polyline recorded into a picture.
constexpr int16_t GroupBegin_GraphPoly = 140;
constexpr int16_t GroupEnd_GraphPoly = 141;
// A gap in a slot's entries: no point, and a break in the line.
constexpr int16_t Gap_GraphPoly = -32768;

void PolylineReal_GraphPoly(GraphicsWindow* w, int32_t slot, double xStart, double xRange, const float* samples,
                            int32_t count, bool lines, bool markers, bool update);
void PolylineInt16_GraphPoly(GraphicsWindow* w, int32_t slot, double xStart, double xRange,
                             const int16_t* samples, int32_t count, bool lines, bool markers, bool update);
void SetPolylineYLimits_GraphPoly(GraphicsWindow* w, int32_t slot, double low, double high);
void Clear_GraphPoly(GraphicsWindow* w, int32_t slot);
void Draw_GraphPoly(GraphicsWindow* w, int32_t slot);
void PolyvectorReal_GraphPoly(GraphicsWindow* w, const float* x, const float* y, int32_t count, bool update);
void PolyvectorLongReal_GraphPoly(GraphicsWindow* w, const double* x, const double* y, int32_t count,
                                  bool update);
void MarkerListReal_GraphPoly(GraphicsWindow* w, const float* x, const float* y, int32_t count, bool update);
