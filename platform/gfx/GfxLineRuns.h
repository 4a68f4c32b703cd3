// The pixels of a line from one end to the other (both included), gathered
// into runs along a row or a column: each run is the span of pixels the
// pen's rectangle covers in one piece. The drawing layer paints a pen stroke
// from these runs, and whoever builds the same stroke as a region (the
// polyline's one-fill painting) must walk the very same runs to cover the
// very same pixels.
#pragma once

#include <cstdint>
#include <cstdlib>

// Calls run(left, top, right, bottom) once per run, with the run's first and
// last pixel (inclusive); the pen's size is the caller's to add.
template <typename Run>
void ForEachLineRun_Gfx(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Run run)
{
    const int32_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int32_t err = dx - dy;
    int32_t x = x0, y = y0;
    int32_t ax = x, ay = y, bx = x, by = y;  // the run in hand
    auto emit = [&]() {
        run(ax < bx ? ax : bx, ay < by ? ay : by, ax < bx ? bx : ax, ay < by ? by : ay);
    };
    while (x != x1 || y != y1) {
        const int32_t e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
        const bool sameRow = y == ay && y == by;
        const bool sameColumn = x == ax && x == bx;
        if (sameRow || sameColumn) {
            bx = x;
            by = y;
        } else {
            emit();
            ax = bx = x;
            ay = by = y;
        }
    }
    emit();
}
